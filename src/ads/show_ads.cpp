#include "ads/show_ads.h"

#include "ads/display_ads.h"
#include "menus/data.h"

namespace game {
namespace {

constexpr const char* kLog = "ShowAds";

void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
  if (auto* o = object.get()) o->SetActive(active);
}

}  // namespace

void ShowAds::OnEnable() {
  offeredSimple_ = false;
  offeredRewarded_ = false;
  if (offerWhenReady) HidePrompts();
}

void ShowAds::Update() {
  if (!offerWhenReady) return;
  auto& videos = world().videoAds();
  if (!offeredSimple_ && simple.get() != nullptr && videos.IsReady()) {
    offeredSimple_ = true;
    EnableSimple();
  }
  if (!offeredRewarded_ && rewarded.get() != nullptr && videos.IsReady(kRewardedPlacement)) {
    offeredRewarded_ = true;
    EnableRewarded();
  }
}

void ShowAds::RequestDisplayBanner() {
  DisplayAds::RequestBanner();
}

void ShowAds::ShowDisplayInterstitial() {
  if (DisplayAds::IsInterstitialReady()) DisplayAds::ShowInterstitial();
}

void ShowAds::HideDisplayBanner() {
  DisplayAds::HideBanner();
}

void ShowAds::DestroyDisplayBanner() {
  DisplayAds::DestroyBanner();
}

void ShowAds::HidePrompts() {
  SetActive(rewarded, false);
  SetActive(simple, false);
}

void ShowAds::ShowVideo() {
  HidePrompts();
  auto& videos = world().videoAds();
  if (!videos.IsReady()) return;
  SetActive(simple, true);
  videos.Show();
}

void ShowAds::ShowVideoRewardedAd() {
  HidePrompts();
  ShowRewardedAd();
}

void ShowAds::ShowRewardedAd() {
  auto& videos = world().videoAds();
  if (!videos.IsReady(kRewardedPlacement)) return;
  videos.Show(kRewardedPlacement,
              [self = engine::Ref<ShowAds>(this), w = &world()](engine::ShowResult result) {
                if (auto* ads = self.get()) {
                  ads->HandleShowResult(result);
                } else {
                  ReportRewardedOutcome(*w, result);
                }
              });
}

void ShowAds::HandleShowResult(engine::ShowResult result) {
  ReportRewardedOutcome(world(), result);
}

void ShowAds::ReportRewardedOutcome(engine::World& world, engine::ShowResult result) {
  switch (result) {
    case engine::ShowResult::Failed:
      engine::Log::Error(kLog, "The ad failed to be shown.");
      break;
    case engine::ShowResult::Skipped:
      engine::Log::Info(kLog, "The ad was skipped before reaching the end.");
      break;
    case engine::ShowResult::Finished:
      engine::Log::Info(kLog, "The ad was successfully shown.");
      Data::RewardedAdWatched(world);
      break;
  }
}

void ShowAds::EnableRewarded() {
  SetActive(rewarded, true);
}

void ShowAds::EnableSimple() {
  SetActive(simple, true);
}

void ShowAds::ShowAltVideo() {
  HidePrompts();
}

void ShowAds::ShowAltRewarded() {
  HidePrompts();
}

void ShowAds::DestroyAltBanner() {}

}  // namespace game
