#pragma once
// The video coin store: six offers, each paying its coins after its number of finished
// rewarded videos. Progress towards each offer is saved, so it survives a restart.
#include <array>

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/ui.h"

namespace game {

class WatchVideoStore final : public engine::Component {
 public:
  struct Offer {
    int videos;       // what the offer is called by, and how many videos it takes
    int coins;        // paid when the last of them finishes
    const char* key;  // the saved progress
  };
  static constexpr std::array<Offer, 6> kOffers = {{{1, 50, "WatchVideo1"},
                                                    {2, 150, "WatchVideo2"},
                                                    {3, 250, "WatchVideo3"},
                                                    {4, 500, "WatchVideo4"},
                                                    {5, 1000, "WatchVideo5"},
                                                    {10, 5000, "WatchVideo10"}}};
  // The offer called `videos`, or null when there is none.
  static const Offer* FindOffer(int videos);

  static inline engine::Ref<WatchVideoStore> _instance;

  // The progress labels, "2/5" and so on.
  engine::Ref<engine::Text> watchVideo1;
  engine::Ref<engine::Text> watchVideo2;
  engine::Ref<engine::Text> watchVideo3;
  engine::Ref<engine::Text> watchVideo4;
  engine::Ref<engine::Text> watchVideo5;
  engine::Ref<engine::Text> watchVideo10;

  // Videos finished towards each offer, as last read from the saved progress.
  static inline int wV1 = 0;
  static inline int wV2 = 0;
  static inline int wV3 = 0;
  static inline int wV4 = 0;
  static inline int wV5 = 0;
  static inline int wV10 = 0;

  void Init_WatchVideos();
  // The handler of the offer buttons: chooses offer `a` and plays a rewarded video.
  void WatchVideoAd(int a);
  void ShowRewardedAd();
  void HandleShowResult(engine::ShowResult result);
  // Credits the chosen offer and refreshes the labels and the menu's balance.
  void WatchVideoCompleted();

  // One finished video towards the offer chosen last, straight on the saved progress: the
  // counter and the coins it pays are written in one transaction. Works with no store alive.
  static void CreditFinishedVideo(engine::Prefs& prefs);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;

 private:
  static void ReadCounters(const engine::Prefs& prefs);
};

}  // namespace game
