/*
 * Passes a screen's advert buttons on to the display and video networks and decides when the two
 * video prompts are visible. With offerWhenReady set, Update polls the video network and raises
 * each prompt once per enabling. A rewarded video started through PlayRewardedVideo, from this
 * screen or another, ends in ReportRewardedOutcome, which pays the reward.
 */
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
  // The flag makes this a single offer: once a button has hidden the prompt, Update does not raise
  // it again until OnEnable clears the flag. A screen without this prompt skips the readiness
  // test.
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
  // With no video ready, both prompts stay hidden and nothing plays.
  if (!videos.IsReady()) return;
  SetActive(simple, true);
  videos.Show();
}

void ShowAds::ShowVideoRewardedAd() {
  HidePrompts();
  ShowRewardedAd();
}

void ShowAds::ShowRewardedAd() {
  PlayRewardedVideo(world(), kLog);
}

void ShowAds::HandleShowResult(engine::ShowResult result) {
  ReportRewardedOutcome(world(), result, kLog);
}

void ShowAds::PlayRewardedVideo(engine::World& world, const char* logComponent) {
  auto& videos = world.videoAds();
  if (!videos.IsReady(kRewardedPlacement)) return;
  // The world outlives every screen, so the outcome needs no screen to land on.
  videos.Show(kRewardedPlacement, [w = &world, logComponent](engine::ShowResult result) {
    ReportRewardedOutcome(*w, result, logComponent);
  });
}

void ShowAds::ReportRewardedOutcome(engine::World& world, engine::ShowResult result,
                                    const char* logComponent) {
  switch (result) {
    case engine::ShowResult::Failed:
      engine::Log::Error(logComponent, "The ad failed to be shown.");
      break;
    case engine::ShowResult::Skipped:
      engine::Log::Info(logComponent, "The ad was skipped before reaching the end.");
      break;
    // This is the one outcome that pays; a failed or skipped video is just logged.
    case engine::ShowResult::Finished:
      engine::Log::Info(logComponent, "The ad was successfully shown.");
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
