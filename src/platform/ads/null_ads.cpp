/*
 * Stands in for both ad networks by answering loads and video shows with failure. The answers go
 * through the same queue as any back-end's, so the game hears them at a later delivery and needs
 * no special path for playing offline. The size table and the enum names used by other back-ends
 * live here too.
 */
#include "platform/ads/null_ads.h"

#include "platform/engine/log.h"

namespace engine {

// --- layout shared by every back-end

AdPixels AdSizePixels(AdSize size, int screenWidth) {
  // Only the smart banner depends on the screen: 1080 pixels wide gives 1080x50. A value outside
  // the enum falls through to the plain banner's size.
  switch (size) {
    case AdSize::Banner:
      return {320, 50};
    case AdSize::SmartBanner:
      return {screenWidth, 50};
    case AdSize::MediumRectangle:
      return {300, 250};
    case AdSize::IABBanner:
      return {468, 60};
    case AdSize::Leaderboard:
      return {728, 90};
  }
  return {320, 50};
}

const char* AdSizeName(AdSize size) {
  switch (size) {
    case AdSize::Banner:
      return "Banner";
    case AdSize::SmartBanner:
      return "SmartBanner";
    case AdSize::MediumRectangle:
      return "MediumRectangle";
    case AdSize::IABBanner:
      return "IABBanner";
    case AdSize::Leaderboard:
      return "Leaderboard";
  }
  return "?";
}

const char* AdPositionName(AdPosition position) {
  switch (position) {
    case AdPosition::Top:
      return "Top";
    case AdPosition::Bottom:
      return "Bottom";
    case AdPosition::TopLeft:
      return "TopLeft";
    case AdPosition::TopRight:
      return "TopRight";
    case AdPosition::BottomLeft:
      return "BottomLeft";
    case AdPosition::BottomRight:
      return "BottomRight";
    case AdPosition::Center:
      return "Center";
  }
  return "?";
}

// --- the null back-ends

namespace {

class NullBanner : public BannerAd {
 public:
  using BannerAd::BannerAd;

 protected:
  // Post keeps only a weak reference, so a banner released or destroyed before the next delivery
  // reports no failure.
  void DoLoad() override { Post(AdEvent::FailedToLoad, NullDisplayAds::kNoFill); }
  // Showing and hiding post no event, as no load ever succeeds and there is nothing to put on
  // screen.
  void DoShow() override {}
  void DoHide() override {}
};

class NullInterstitial : public InterstitialAd {
 public:
  using InterstitialAd::InterstitialAd;

 protected:
  void DoLoad() override { Post(AdEvent::FailedToLoad, NullDisplayAds::kNoFill); }
  bool DoIsLoaded() const override { return false; }
  void DoShow() override {}
};

}  // namespace

void NullDisplayAds::Initialize(const std::string& /*appId*/) {
  Log::Info("Ads", "display ads: offline, no advert will load");
}

std::shared_ptr<BannerAd> NullDisplayAds::CreateBanner(const std::string& adUnitId, AdSize size,
                                                       AdPosition position) {
  // Must be made as a shared pointer: Post relies on weak_from_this, and without a shared owner
  // its events would be silently dropped. Passing the network's own queue is what lets
  // DeliverEvents reach this advert's listeners.
  return std::make_shared<NullBanner>(queue(), adUnitId, size, position);
}

std::shared_ptr<InterstitialAd> NullDisplayAds::CreateInterstitial(const std::string& adUnitId) {
  return std::make_shared<NullInterstitial>(queue(), adUnitId);
}

void NullVideoAds::Initialize(const std::string& /*gameId*/) {
  Log::Info("Ads", "video ads: offline, no video will play");
}

bool NullVideoAds::IsReady(std::string_view /*placement*/) const {
  return false;
}

void NullVideoAds::Show(std::string_view /*placement*/, ShowCallback onOutcome) {
  // A caller that gave no callback gets nothing queued; otherwise it hears Failed when events are
  // next delivered, not during this call.
  PostOutcome(std::move(onOutcome), ShowResult::Failed);
}

std::unique_ptr<DisplayAdNetwork> MakeNullDisplayAds() {
  return std::make_unique<NullDisplayAds>();
}

std::unique_ptr<VideoAdNetwork> MakeNullVideoAds() {
  return std::make_unique<NullVideoAds>();
}

}  // namespace engine
