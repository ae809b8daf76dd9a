#pragma once
// The offline ad networks: no address to fetch from, so nothing ever loads or plays.
#include <memory>
#include <string>
#include <string_view>

#include "platform/ads.h"

namespace engine {

class NullDisplayAds : public DisplayAdNetwork {
 public:
  static constexpr const char* kNoFill = "no ad network: the game is offline";

  void Initialize(const std::string& appId) override;
  std::shared_ptr<BannerAd> CreateBanner(const std::string& adUnitId, AdSize size,
                                         AdPosition position) override;
  std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) override;
};

class NullVideoAds : public VideoAdNetwork {
 public:
  void Initialize(const std::string& gameId) override;
  bool IsReady(std::string_view placement) const override;
  void Show(std::string_view placement, ShowCallback onOutcome) override;
};

}  // namespace engine
