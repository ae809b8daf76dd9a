#pragma once
// The advertising configuration: the networks' identifiers and the banner layout from the
// scene, the interstitial priorities from the remote settings. Its static fields are what the
// placements read for the rest of the process.
#include <string>

#include "ads/display_ads.h"
#include "platform/engine.h"

namespace game {

class AdsIds final : public engine::Component {
 public:
  BannerPosition bannerPosition = BannerPosition::Bottom;
  BannerSize bannerSize = BannerSize::Banner;
  std::string adAppId;
  std::string displayBannerId;
  std::string displayInterstitialId;
  std::string videoAdsId;

  static inline bool CB_Promotion = false;
  // How many main-menu, selection and end-of-level placements have run.
  static inline int adsCount = 0;
  // The network each step of the interstitial sequence tries: 0, 1 and 3 the display
  // network, 2 the video network, anything else ends the sequence.
  static inline int AdPriority0 = 0;
  static inline int AdPriority1 = 1;
  static inline int AdPriority2 = 2;
  static inline int AdPriority3 = 3;
  static inline int AdPriority4 = 4;

 protected:
  void Awake() override;
};

}  // namespace game
