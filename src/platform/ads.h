#pragma once
// The two ad network clients: a display network (banners and interstitials) and a video
// network (plain and rewarded videos). The world owns one of each; an offline game has the
// null back-ends, tests the scripted ones, and the VAST clients sit behind the same classes.
//
// Nothing here reports from inside the call that caused it: every event and outcome is queued
// and handed to its listener on the main thread at the start of the next frame, in the order
// it happened.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// The network's predefined banner sizes.
enum class AdSize { Banner, SmartBanner, MediumRectangle, IABBanner, Leaderboard };
// Where a banner sits on the screen; the network counts top first.
enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

struct AdPixels {
  int width = 0;
  int height = 0;
};
// A banner's size in pixels on a screen `screenWidth` pixels wide: 320x50, full width x 50,
// 300x250, 468x60, 728x90.
AdPixels AdSizePixels(AdSize size, int screenWidth);
const char* AdSizeName(AdSize size);
const char* AdPositionName(AdPosition position);

// A picture an advert puts on screen: RGBA, top row first. `revision` changes whenever the
// pixels do (each new video frame), so a renderer knows to upload them again.
struct AdPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  uint64_t revision = 0;
};

// A rectangle in canvas units (1280 x 720, origin top left), the space input uses too.
struct AdRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool Contains(float px, float py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

// One thing an ad network draws over the game this frame.
struct AdLayer {
  AdRect rect;
  std::shared_ptr<const AdPicture> picture;  // scaled into `rect`; none draws black
  // Covers the game: everything under it is dimmed and the game hears no input at all.
  bool fullScreen = false;
  std::string button;  // "Close", "Skip" and the like; empty shows none
  AdRect buttonRect;
};

// What an ad network does between frames besides reporting: its clocks, what it has on
// screen, and the presses it takes. The world calls these once a frame after reading input.
class AdOverlay {
 public:
  virtual ~AdOverlay() = default;
  // Real seconds since the last frame: close-button delays, video playback.
  virtual void Advance(double /*unscaledSeconds*/) {}
  // Appends what is on screen now, bottom first.
  virtual void AppendLayers(std::vector<AdLayer>& /*out*/) const {}
  // A click at canvas point (x, y); true when an advert took it, so the game never sees it.
  virtual bool Press(float /*x*/, float /*y*/) { return false; }
  // The Back key or Escape while an advert covers the screen; true when it took it.
  virtual bool Back() { return false; }
};

// Listeners are called on the main thread between frames, never from inside a network call.
struct AdListeners {
  std::function<void()> onLoaded;
  std::function<void(const std::string& message)> onFailedToLoad;
  std::function<void()> onOpening;
  std::function<void()> onClosed;
  std::function<void()> onLeftApplication;
};

enum class AdEvent { Loaded, FailedToLoad, Opening, Closed, LeftApplication };

// Work waiting for the next frame. Back-ends may post from any thread; only Deliver, called
// by the world between frames, runs it. Work posted while delivering waits one more frame.
class AdEventQueue {
 public:
  void Post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(work));
  }
  void Deliver() {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard lock(mutex_);
      now.swap(pending_);
    }
    for (auto& work : now) work();
  }
  size_t pending() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
};

// A banner or an interstitial. The network makes and owns it; callers hold a shared reference.
// Once destroyed it ignores every call and reports nothing more, not even events already
// queued.
class DisplayAd : public std::enable_shared_from_this<DisplayAd> {
 public:
  DisplayAd(std::shared_ptr<AdEventQueue> queue, std::string adUnitId)
      : queue_(std::move(queue)), adUnitId_(std::move(adUnitId)) {}
  virtual ~DisplayAd() = default;
  DisplayAd(const DisplayAd&) = delete;
  DisplayAd& operator=(const DisplayAd&) = delete;

  AdListeners& listeners() { return listeners_; }
  const std::string& adUnitId() const { return adUnitId_; }
  bool destroyed() const { return destroyed_; }

  void Load() {
    if (!destroyed_) DoLoad();
  }
  void Destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    DoDestroy();
  }

 protected:
  virtual void DoLoad() = 0;
  virtual void DoDestroy() {}
  // Queues `event` for the listeners; `message` goes with a failed load.
  void Post(AdEvent event, std::string message = {}) {
    queue_->Post([weak = weak_from_this(), event, message = std::move(message)] {
      auto ad = weak.lock();
      if (ad && !ad->destroyed_) ad->Dispatch(event, message);
    });
  }

 private:
  void Dispatch(AdEvent event, const std::string& message) {
    switch (event) {
      case AdEvent::Loaded:
        if (listeners_.onLoaded) listeners_.onLoaded();
        break;
      case AdEvent::FailedToLoad:
        if (listeners_.onFailedToLoad) listeners_.onFailedToLoad(message);
        break;
      case AdEvent::Opening:
        if (listeners_.onOpening) listeners_.onOpening();
        break;
      case AdEvent::Closed:
        if (listeners_.onClosed) listeners_.onClosed();
        break;
      case AdEvent::LeftApplication:
        if (listeners_.onLeftApplication) listeners_.onLeftApplication();
        break;
    }
  }

  std::shared_ptr<AdEventQueue> queue_;
  std::string adUnitId_;
  AdListeners listeners_;
  bool destroyed_ = false;
};

// A banner: loaded, then shown at its position over the game until hidden or destroyed.
class BannerAd : public DisplayAd {
 public:
  BannerAd(std::shared_ptr<AdEventQueue> queue, std::string adUnitId, AdSize size,
           AdPosition position)
      : DisplayAd(std::move(queue), std::move(adUnitId)), size_(size), position_(position) {}

  AdSize size() const { return size_; }
  AdPosition position() const { return position_; }
  void Show() {
    if (!destroyed()) DoShow();
  }
  void Hide() {
    if (!destroyed()) DoHide();
  }

 protected:
  virtual void DoShow() = 0;
  virtual void DoHide() = 0;

 private:
  AdSize size_;
  AdPosition position_;
};

// A full-screen advert: loaded, then shown once when the game asks.
class InterstitialAd : public DisplayAd {
 public:
  using DisplayAd::DisplayAd;

  bool IsLoaded() const { return !destroyed() && DoIsLoaded(); }
  // Shows a loaded interstitial; one that has not loaded shows nothing.
  void Show() {
    if (!destroyed()) DoShow();
  }

 protected:
  virtual bool DoIsLoaded() const = 0;
  virtual void DoShow() = 0;
};

class DisplayAdNetwork : public AdOverlay {
 public:
  DisplayAdNetwork() : queue_(std::make_shared<AdEventQueue>()) {}
  DisplayAdNetwork(const DisplayAdNetwork&) = delete;
  DisplayAdNetwork& operator=(const DisplayAdNetwork&) = delete;

  virtual void Initialize(const std::string& appId) = 0;
  // A new banner, not yet loaded; banners made earlier stay as they are.
  virtual std::shared_ptr<BannerAd> CreateBanner(const std::string& adUnitId, AdSize size,
                                                 AdPosition position) = 0;
  virtual std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) = 0;

  // Hands queued events to their listeners; the world calls it between frames. The queue is
  // held while it runs, since a listener may replace the network.
  void DeliverEvents() { std::shared_ptr<AdEventQueue>(queue_)->Deliver(); }

 protected:
  const std::shared_ptr<AdEventQueue>& queue() const { return queue_; }

 private:
  std::shared_ptr<AdEventQueue> queue_;
};

// How a shown video ended for the viewer.
enum class ShowResult { Failed, Skipped, Finished };
using ShowCallback = std::function<void(ShowResult)>;

class VideoAdNetwork : public AdOverlay {
 public:
  VideoAdNetwork() : queue_(std::make_shared<AdEventQueue>()) {}
  VideoAdNetwork(const VideoAdNetwork&) = delete;
  VideoAdNetwork& operator=(const VideoAdNetwork&) = delete;

  virtual void Initialize(const std::string& gameId) = 0;
  // An empty placement is the network's default one.
  virtual bool IsReady(std::string_view placement = {}) const = 0;
  // Plays the placement; `onOutcome`, if given, hears how it ended, once.
  virtual void Show(std::string_view placement = {}, ShowCallback onOutcome = nullptr) = 0;

  void DeliverEvents() { std::shared_ptr<AdEventQueue>(queue_)->Deliver(); }

 protected:
  void PostOutcome(ShowCallback onOutcome, ShowResult result) {
    if (!onOutcome) return;
    queue_->Post([onOutcome = std::move(onOutcome), result] { onOutcome(result); });
  }

 private:
  std::shared_ptr<AdEventQueue> queue_;
};

// What an offline game uses, and the world's default: nothing ever loads (each load reports a
// failure with a message), no video is ever ready, and showing one reports failed.
std::unique_ptr<DisplayAdNetwork> MakeNullDisplayAds();
std::unique_ptr<VideoAdNetwork> MakeNullVideoAds();

}  // namespace engine
