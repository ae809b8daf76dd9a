/*
 * Keeps the display network's adverts in static fields and drives them from static calls, with one
 * running instance giving access to the world. Start registers that instance and loads the first
 * interstitial; showing one, or having one close, loads the next. The calls that use an advert go
 * through Network first, which returns null before the start and drops adverts made by a replaced
 * network. A loaded interstitial is put in showing_ as it is shown, so that loading the next does
 * not destroy it on screen.
 */
#include "ads/display_ads.h"

#include <utility>

namespace game {
namespace {

constexpr const char* kLog = "DisplayAds";
constexpr size_t kMessageLength = 200;

// A value outside the enum, such as 7, gives no position, and Start then leaves adPosition as it
// was. NetworkSize works the same way for adSize, which RequestBanner replaces with the standard
// banner when empty.
std::optional<engine::AdPosition> NetworkPosition(BannerPosition position) {
  using P = engine::AdPosition;
  switch (position) {
    case BannerPosition::Bottom:
      return P::Bottom;
    case BannerPosition::Top:
      return P::Top;
    case BannerPosition::TopLeft:
      return P::TopLeft;
    case BannerPosition::TopRight:
      return P::TopRight;
    case BannerPosition::BottomLeft:
      return P::BottomLeft;
    case BannerPosition::BottomRight:
      return P::BottomRight;
    case BannerPosition::Center:
      return P::Center;
  }
  return std::nullopt;
}

std::optional<engine::AdSize> NetworkSize(BannerSize size) {
  using S = engine::AdSize;
  switch (size) {
    case BannerSize::Banner:
      return S::Banner;
    case BannerSize::SmartBanner:
      return S::SmartBanner;
    case BannerSize::MediumRectangle:
      return S::MediumRectangle;
    case BannerSize::IABBanner:
      return S::IABBanner;
    case BannerSize::Leaderboard:
      return S::Leaderboard;
  }
  return std::nullopt;
}

void Info(const std::string& line) {
  engine::Log::Info(kLog, line);
}

}  // namespace

void DisplayAds::Start() {
  if (auto* running = instance_.get(); running != nullptr && running != this) {
    // The start-up scene's DisplayAds is already there; a second one would fight it.
    world().Destroy(gameObject());
    return;
  }
  instance_ = this;
  madeBy_ = &world().displayAds();
  testDeviceId = world().settings().Get("test_device_id");
  if (appId) world().displayAds().Initialize(*appId);
  world().DontDestroyOnLoad(gameObject());
  if (auto position = NetworkPosition(bannerPosition)) adPosition = *position;
  if (auto size = NetworkSize(bannerSize)) adSize = *size;
  RequestInterstitial();
}

void DisplayAds::OnDestroy() {
  auto* running = instance_.get();
  // A duplicate that Start turned away also ends here, and must not clear the running instance's
  // adverts.
  if (running != nullptr && running != this) return;
  // Gone with its world: the adverts go with it, through the network that made them.
  if (madeBy_ == &world().displayAds()) {
    for (auto* ad : {static_cast<engine::DisplayAd*>(bannerView.get()),
                     static_cast<engine::DisplayAd*>(interstitial.get()),
                     static_cast<engine::DisplayAd*>(showing_.get())}) {
      if (ad != nullptr) ad->Destroy();
    }
  }
  bannerView.reset();
  interstitial.reset();
  showing_.reset();
  madeBy_ = nullptr;
  instance_.reset();
}

engine::DisplayAdNetwork* DisplayAds::Network() {
  auto* self = instance_.get();
  if (self == nullptr) return nullptr;
  auto& network = self->world().displayAds();
  // Only the addresses are compared, so the old network is not touched. Its adverts are let go
  // without Destroy for the same reason.
  if (&network != madeBy_) {
    bannerView.reset();
    interstitial.reset();
    showing_.reset();
    madeBy_ = &network;
  }
  return &network;
}

void DisplayAds::ReleaseBanner() {
  if (!bannerView) return;
  // The field is emptied before Destroy runs, so anything called from within it finds no banner to
  // destroy a second time.
  std::exchange(bannerView, nullptr)->Destroy();
}

void DisplayAds::RequestBanner() {
  auto* network = Network();
  if (network == nullptr) return;
  ReleaseBanner();
  bannerView = network->CreateBanner(bannerID.value_or(""), adSize.value_or(engine::AdSize::Banner),
                                     adPosition);
  // The listeners are set before Load so that no event of the load is missed.
  auto& l = bannerView->listeners();
  l.onLoaded = HandleAdLoaded;
  l.onFailedToLoad = HandleAdFailedToLoad;
  l.onOpening = HandleAdOpened;
  l.onClosed = HandleAdClosed;
  l.onLeftApplication = HandleAdLeftApplication;
  bannerView->Load();
}

void DisplayAds::HideBanner() {
  // Network has to run before the banner is tested, because it may drop a banner that a replaced
  // network made.
  if (Network() != nullptr && bannerView) bannerView->Hide();
}

void DisplayAds::DestroyBanner() {
  if (Network() != nullptr) ReleaseBanner();
}

void DisplayAds::RequestInterstitial() {
  auto* network = Network();
  if (network == nullptr) return;
  // Asking for an interstitial also takes the banner down, so a screen that wants both has to
  // request the banner afterwards.
  ReleaseBanner();
  // The one on screen stays until it closes; any other is done with.
  if (interstitial && interstitial != showing_) interstitial->Destroy();
  interstitial = network->CreateInterstitial(interstitialID.value_or(""));
  auto& l = interstitial->listeners();
  l.onLoaded = HandleInterstitialLoaded;
  l.onFailedToLoad = HandleInterstitialFailedToLoad;
  l.onOpening = HandleInterstitialOpened;
  // The advert holds this listener, so capturing a shared pointer to the advert would make a cycle
  // that keeps it alive; a weak one does not.
  l.onClosed = [weak = std::weak_ptr<engine::InterstitialAd>(interstitial)] {
    HandleInterstitialClosed();
    // This local pointer keeps the advert alive past the reset of showing_, so Destroy still has
    // an object to act on. If another advert has taken showing_ by now, this one is left alone.
    auto closed = weak.lock();
    if (closed && closed == showing_) {
      showing_.reset();
      closed->Destroy();
    }
  };
  l.onLeftApplication = HandleInterstitialLeftApplication;
  interstitial->Load();
}

AdRequest DisplayAds::createAdRequest() {
  return AdRequest{{testDeviceId}};
}

// More than a query: on a false answer, an interstitial that has not loaded is replaced by a new
// request, and the banner goes with it.
bool DisplayAds::IsInterstitialReady() {
  if (Network() == nullptr) return false;
  if (interstitial && interstitial->IsLoaded()) return true;
  RequestInterstitial();
  return false;
}

void DisplayAds::ShowInterstitial() {
  if (Network() == nullptr || !interstitial) return;
  if (interstitial->IsLoaded()) {
    // An earlier advert still held as showing is destroyed before its place is taken.
    if (showing_) showing_->Destroy();
    // Must come before RequestInterstitial below, which destroys the current interstitial unless
    // it is showing_.
    showing_ = interstitial;
  }
  interstitial->Show();
  RequestInterstitial();
}

void DisplayAds::HandleAdLoaded() {
  Info("HandleAdLoaded event received.");
}

void DisplayAds::HandleAdFailedToLoad(const std::string& message) {
  Info("HandleFailedToReceiveAd event received with message: " +
       engine::Printable(message, kMessageLength));
}

void DisplayAds::HandleAdOpened() {
  Info("HandleAdOpened event received");
}

void DisplayAds::HandleAdClosed() {
  Info("HandleAdClosed event received");
}

void DisplayAds::HandleAdLeftApplication() {
  Info("HandleAdLeftApplication event received");
}

void DisplayAds::HandleInterstitialLoaded() {
  Info("HandleInterstitialLoaded event received.");
}

void DisplayAds::HandleInterstitialFailedToLoad(const std::string& message) {
  Info("HandleInterstitialFailedToLoad event received with message: " +
       engine::Printable(message, kMessageLength));
}

void DisplayAds::HandleInterstitialOpened() {
  Info("HandleInterstitialOpened event received");
}

void DisplayAds::HandleInterstitialClosed() {
  RequestInterstitial();
  Info("HandleInterstitialClosed event received");
}

void DisplayAds::HandleInterstitialLeftApplication() {
  Info("HandleInterstitialLeftApplication event received");
}

}  // namespace game
