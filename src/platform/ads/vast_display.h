#pragma once
// The display network on VAST. A load fetches the ad unit's document from the ad server,
// follows its wrappers, picks the PNG for the slot, fetches and decodes it, all between
// frames. A loaded banner sits at its position over the game and takes presses only on
// itself; a shown interstitial covers the screen with its picture letterboxed and a "Close"
// after a second of real time. Impressions, views and click tracking go out once a showing,
// fire-and-forget; a failed load sends the ad's error addresses with the code that says why.
#include <memory>
#include <string>
#include <vector>

#include "platform/ads.h"

namespace engine {

class World;
class AdPictureDecoder;
class VastBanner;
class VastInterstitial;

class VastDisplayAds final : public DisplayAdNetwork {
 public:
  // Real seconds an interstitial is on screen before its close button shows.
  static constexpr double kCloseDelay = 1.0;
  // The canvas banner slots are sized for (a smart banner spans its width) and that an
  // interstitial's picture is chosen for.
  static constexpr int kSlotCanvasWidth = 1280;
  static constexpr int kSlotCanvasHeight = 720;
  static constexpr const char* kCloseLabel = "Close";

  // Addresses come from the world's settings (ad_server) when each load starts.
  explicit VastDisplayAds(World& world);
  ~VastDisplayAds() override;

  void Initialize(const std::string& appId) override;
  const std::string& appId() const { return appId_; }
  std::shared_ptr<BannerAd> CreateBanner(const std::string& adUnitId, AdSize size,
                                         AdPosition position) override;
  std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) override;

  void Advance(double unscaledSeconds) override;
  void AppendLayers(std::vector<AdLayer>& out) const override;
  bool Press(float x, float y) override;
  bool Back() override;

  // Where an interstitial's close button goes on a canvas of that size: its top right corner.
  static AdRect CloseButtonRect(float canvasWidth, float canvasHeight);
  // Adverts the network still keeps: on screen, loading, or held by the game.
  size_t liveAds() const { return banners_.size() + interstitials_.size(); }
  // Pictures decoded on the thread that runs the frames; a large one would hold a frame.
  int picturesDecodedOnTheMainThread() const;

 private:
  void Forget();

  World& world_;
  std::shared_ptr<AdPictureDecoder> decoder_;
  std::string appId_;
  std::vector<std::shared_ptr<VastBanner>> banners_;  // creation order, the order they draw in
  std::vector<std::shared_ptr<VastInterstitial>> interstitials_;
};

// The network the game installs when an ad server is set.
std::unique_ptr<DisplayAdNetwork> MakeVastDisplayAds(World& world);

}  // namespace engine
