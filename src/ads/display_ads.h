#pragma once
// The display network's banner and interstitial behind static calls, so any screen can ask for
// them without a reference. The one DisplayAds sits in the start-up scene and survives every
// scene load; until it has started, every call does nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/engine.h"

namespace game {

// The scene's own banner layout; mapped to the network's by member name (the network counts
// top first).
enum class BannerPosition : int32_t {
  Bottom = 0,
  Top = 1,
  TopLeft = 2,
  TopRight = 3,
  BottomLeft = 4,
  BottomRight = 5,
  Center = 6,
};

enum class BannerSize : int32_t {
  Banner = 0,
  SmartBanner = 1,
  MediumRectangle = 2,
  IABBanner = 3,
  Leaderboard = 4,
};

// What goes with every load: this device marked as a test device, nothing else.
struct AdRequest {
  std::vector<std::string> testDevices;
};

class DisplayAds final : public engine::Component {
 public:
  // Set by AdsIds before the first frame.
  static inline std::optional<std::string> bannerID;
  static inline std::optional<std::string> interstitialID;
  static inline std::optional<std::string> appId;
  static inline BannerSize bannerSize = BannerSize::Banner;
  static inline BannerPosition bannerPosition = BannerPosition::Bottom;
  // The identifier the network knows the development device by (15 digits), from the
  // settings at the start.
  static inline std::string testDeviceId;

  // A new banner replaces the current one, which is destroyed first.
  static void RequestBanner();
  static void HideBanner();
  // Destroys the current banner and forgets it: later hides and destroys do nothing.
  static void DestroyBanner();
  // Destroys the banner and starts loading a fresh interstitial.
  static void RequestInterstitial();
  static AdRequest createAdRequest();
  // True when the current interstitial has loaded; otherwise asks for a new one.
  static bool IsInterstitialReady();
  // Shows the current interstitial and at once asks for the next.
  static void ShowInterstitial();

  static void HandleAdLoaded();
  static void HandleAdFailedToLoad(const std::string& message);
  static void HandleAdOpened();
  static void HandleAdClosed();
  static void HandleAdLeftApplication();
  static void HandleInterstitialLoaded();
  static void HandleInterstitialFailedToLoad(const std::string& message);
  static void HandleInterstitialOpened();
  static void HandleInterstitialClosed();
  static void HandleInterstitialLeftApplication();

  // What the network was last given, for the screens and tests that look.
  static engine::BannerAd* currentBanner() { return bannerView.get(); }
  static engine::InterstitialAd* currentInterstitial() { return interstitial.get(); }
  static std::optional<engine::AdSize> currentAdSize() { return adSize; }
  static engine::AdPosition currentAdPosition() { return adPosition; }
  static bool started() { return static_cast<bool>(instance_); }

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  // The network of the running DisplayAds, or null before it starts. Adverts made by a
  // network that has since been replaced are let go without calling it.
  static engine::DisplayAdNetwork* Network();
  static void ReleaseBanner();

  static inline std::shared_ptr<engine::BannerAd> bannerView;
  static inline std::shared_ptr<engine::InterstitialAd> interstitial;
  // The interstitial on screen once a newer one has been requested: kept until it closes.
  static inline std::shared_ptr<engine::InterstitialAd> showing_;
  static inline std::optional<engine::AdSize> adSize;
  static inline engine::AdPosition adPosition = engine::AdPosition::Top;
  static inline engine::Ref<DisplayAds> instance_;
  static inline const engine::DisplayAdNetwork* madeBy_ = nullptr;
};

}  // namespace game
