#include "menus/watch_video_store.h"

#include <string>

#include "game/game_constants.h"
#include "menus/data.h"
#include "menus/main_menu_script.h"

namespace game {
namespace {

constexpr const char* kLog = "WatchVideoStore";
constexpr const char* kRewardedPlacement = "rewardedVideo";

int* CounterOf(int videos) {
  switch (videos) {
    case 1:
      return &WatchVideoStore::wV1;
    case 2:
      return &WatchVideoStore::wV2;
    case 3:
      return &WatchVideoStore::wV3;
    case 4:
      return &WatchVideoStore::wV4;
    case 5:
      return &WatchVideoStore::wV5;
    case 10:
      return &WatchVideoStore::wV10;
    default:
      return nullptr;
  }
}

// The outcome of a video this store started; the store itself may be gone by then.
void Report(engine::World& world, engine::ShowResult result) {
  switch (result) {
    case engine::ShowResult::Failed:
      engine::Log::Error(kLog, "The ad failed to be shown.");
      break;
    case engine::ShowResult::Skipped:
      engine::Log::Info(kLog, "The ad was skipped before reaching the end.");
      break;
    case engine::ShowResult::Finished:
      Data::RewardedAdWatched(world);
      engine::Log::Info(kLog, "The ad was successfully shown.");
      break;
  }
}

}  // namespace

const WatchVideoStore::Offer* WatchVideoStore::FindOffer(int videos) {
  for (const Offer& offer : kOffers) {
    if (offer.videos == videos) return &offer;
  }
  return nullptr;
}

void WatchVideoStore::Awake() {
  _instance = this;
}

void WatchVideoStore::OnEnable() {
  Init_WatchVideos();
}

void WatchVideoStore::OnDestroy() {
  if (_instance.get() == this) _instance.reset();
}

void WatchVideoStore::ReadCounters(const engine::Prefs& prefs) {
  for (const Offer& offer : kOffers) *CounterOf(offer.videos) = prefs.GetInt(offer.key, 0);
}

void WatchVideoStore::Init_WatchVideos() {
  ReadCounters(world().prefs());
  const engine::Ref<engine::Text>* labels[] = {&watchVideo1, &watchVideo2, &watchVideo3,
                                               &watchVideo4, &watchVideo5, &watchVideo10};
  for (size_t k = 0; k < kOffers.size(); ++k) {
    const int videos = kOffers[k].videos;
    if (auto* label = labels[k]->get()) {
      label->SetText(std::to_string(*CounterOf(videos)) + "/" + std::to_string(videos));
    }
  }
}

void WatchVideoStore::WatchVideoAd(int a) {
  if (FindOffer(a) != nullptr) GameConstants::watchVideoAdCount = a;
  ShowRewardedAd();
}

void WatchVideoStore::ShowRewardedAd() {
  auto& videos = world().videoAds();
  if (!videos.IsReady(kRewardedPlacement)) return;
  videos.Show(kRewardedPlacement,
              [self = engine::Ref<WatchVideoStore>(this), w = &world()](engine::ShowResult r) {
                if (auto* store = self.get()) {
                  store->HandleShowResult(r);
                } else {
                  Report(*w, r);
                }
              });
}

void WatchVideoStore::HandleShowResult(engine::ShowResult result) {
  Report(world(), result);
}

void WatchVideoStore::WatchVideoCompleted() {
  CreditFinishedVideo(world().prefs());
  Init_WatchVideos();
  if (auto* menu = MainMenuScript::_instance.get()) menu->InitializeCoins();
}

void WatchVideoStore::CreditFinishedVideo(engine::Prefs& prefs) {
  const Offer* offer = FindOffer(GameConstants::watchVideoAdCount);
  if (offer == nullptr) return;
  prefs.Transaction([&] {
    int counter = prefs.GetInt(offer->key, 0) + 1;
    if (counter >= offer->videos) {
      prefs.SetInt("Total_Coins", prefs.GetInt("Total_Coins", 0) + offer->coins);
      counter = 0;
    }
    prefs.SetInt(offer->key, counter);
  });
  ReadCounters(prefs);
}

}  // namespace game
