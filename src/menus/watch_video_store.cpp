/*
 * Carries an offer from button press to payout. WatchVideoAd notes the chosen offer in
 * GameConstants before the video starts, and CreditFinishedVideo reads it back later to know which
 * offer to credit. The saved preferences hold the real progress; the static counters are copies
 * that ReadCounters refreshes and the labels are drawn from.
 */
#include "menus/watch_video_store.h"

#include <string>

#include "ads/show_ads.h"
#include "game/game_constants.h"
#include "menus/data.h"
#include "menus/main_menu_script.h"

namespace game {
namespace {

constexpr const char* kLog = "WatchVideoStore";

// Needs a case for each entry of kOffers, because ReadCounters and Init_WatchVideos dereference
// the result without testing it.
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
  // A store that has already been replaced as the instance must not clear its successor's
  // registration.
  if (_instance.get() == this) _instance.reset();
}

void WatchVideoStore::ReadCounters(const engine::Prefs& prefs) {
  for (const Offer& offer : kOffers) *CounterOf(offer.videos) = prefs.GetInt(offer.key, 0);
}

void WatchVideoStore::Init_WatchVideos() {
  ReadCounters(world().prefs());
  // Same order as kOffers, since the loop pairs label and offer by index.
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
  ShowAds::PlayRewardedVideo(world(), kLog);
}

void WatchVideoStore::HandleShowResult(engine::ShowResult result) {
  ShowAds::ReportRewardedOutcome(world(), result, kLog);
}

void WatchVideoStore::WatchVideoCompleted() {
  // Credit first, so that the labels and the menu are refreshed after the new progress is saved.
  CreditFinishedVideo(world().prefs());
  Init_WatchVideos();
  if (auto* menu = MainMenuScript::_instance.get()) menu->InitializeCoins();
}

void WatchVideoStore::CreditFinishedVideo(engine::Prefs& prefs) {
  const Offer* offer = FindOffer(GameConstants::watchVideoAdCount);
  if (offer == nullptr) return;
  prefs.Transaction([&] {
    int counter = prefs.GetInt(offer->key, 0) + 1;
    // For the three-video offer, a saved 1 becomes 2 and pays nothing; a saved 2 becomes 3, pays
    // 250 coins and starts again from 0.
    if (counter >= offer->videos) {
      prefs.SetInt("Total_Coins", prefs.GetInt("Total_Coins", 0) + offer->coins);
      counter = 0;
    }
    prefs.SetInt(offer->key, counter);
  });
  ReadCounters(prefs);
}

}  // namespace game
