/*
 * Loads image ads step by step, then lays them out, times them and answers presses on them. A load
 * passes through LoadCreative, Resolved, Fetched and Decoded by callbacks; the decode runs on
 * another thread and its result waits until Advance calls HandOver. The later steps run only while
 * the load is still wanted, which an advert decides by a weak pointer and a load number. A load
 * ends in a complete Creative or a message, and the advert turns either into an event. The network
 * owns the decoder and lists the adverts, while adverts and callbacks hold the decoder weakly.
 */
#include "platform/ads/vast_display.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <utility>

#include "platform/ads/ad_tracker.h"
#include "platform/ads/vast_chain.h"
#include "platform/ads/vast_reader.h"
#include "platform/app.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/settings.h"
#include "platform/ui.h"

namespace engine {

// Pictures decoded on threads of their own, since a large one takes longer than a frame has;
// what each brought is handed over between frames.
class AdPictureDecoder {
 public:
  struct Decoded {
    std::optional<DecodedImage> image;
    std::string error;
  };
  using Done = std::function<void(Decoded&)>;

  AdPictureDecoder() = default;
  AdPictureDecoder(const AdPictureDecoder&) = delete;
  AdPictureDecoder& operator=(const AdPictureDecoder&) = delete;
  // Waits for the decodes still running; their answers go nowhere.
  ~AdPictureDecoder() = default;

  // launch::async rules out a deferred run, in which the decode would happen inside get() on the
  // thread calling HandOver. The asker's id is taken while the lambda is built, so it names the
  // calling thread. The job keeps this, so the decoder has to stay in place until its jobs end.
  void Start(std::string bytes, Done done) {
    jobs_.push_back(
        {std::async(std::launch::async,
                    [this, bytes = std::move(bytes), asker = std::this_thread::get_id()] {
                      if (std::this_thread::get_id() == asker) ++decodedByAsker_;
                      Decoded decoded;
                      decoded.image = DecodePng(bytes, decoded.error);
                      return decoded;
                    }),
         std::move(done)});
  }
  // Decodes that ran on the thread that asked for them, which must be none.
  int decodedByAsker() const { return decodedByAsker_; }

  // Jobs leave jobs_ before any callback runs, so a callback that calls Start can add to the list
  // without upsetting the walk. The zero wait only polls: unfinished decodes stay for a later
  // call.
  void HandOver() {
    std::vector<Job> finished;
    std::erase_if(jobs_, [&finished](Job& job) {
      if (job.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
      finished.push_back(std::move(job));
      return true;
    });
    for (Job& job : finished) {
      Decoded decoded = job.result.get();
      job.done(decoded);
    }
  }

 private:
  struct Job {
    std::future<Decoded> result;
    Done done;
  };
  std::atomic<int> decodedByAsker_ = 0;  // before the jobs, which may still count as they go
  // Declared last so that it is destroyed first: a future from std::async blocks in its destructor
  // until its thread is done, and that thread may still touch the counter.
  std::vector<Job> jobs_;
};

namespace {

constexpr const char* kLog = "Ads";
// Floating sums of frame times fall a hair short of the whole second they add up to.
constexpr double kTimeSlack = 1e-9;

// What a load brought: the ad, the image chosen from it and its pixels.
struct Creative {
  VastAd ad;
  VastImage image;
  // Null until the decode succeeds. LoadDone gets a Creative only after that, so an advert with a
  // creative_ can read the picture without a check.
  std::shared_ptr<const AdPicture> picture;
};

struct Slot {
  int width = 0;
  int height = 0;
  bool fullScreen = false;
};

// Asked before each step of a load: false once the advert no longer waits for it.
using StillWanted = std::function<bool()>;
// A creative, or none and why.
using LoadDone = std::function<void(std::shared_ptr<Creative>, const std::string& message)>;

std::string WithCode(VastError code, const std::string& what) {
  if (code == VastError::None) return what;
  return "VAST error " + std::to_string(static_cast<int>(code)) + ": " + what;
}

// Tells every error address of the chain why the ad will not show; nothing without a code.
void SendErrors(World& world, const std::vector<std::string>& errors, VastError code) {
  if (code == VastError::None || errors.empty()) return;
  std::vector<std::string> addresses;
  addresses.reserve(errors.size());
  for (const std::string& address : errors) addresses.push_back(VastErrorAddress(address, code));
  AdTracker(world).Send("error", addresses);
}

void Decoded(World& world, const std::shared_ptr<Creative>& creative,
             AdPictureDecoder::Decoded& decoded, const LoadDone& done) {
  if (!decoded.image) {
    SendErrors(world, creative->ad.errors, VastError::ProblemDisplaying);
    done(nullptr, WithCode(VastError::ProblemDisplaying,
                           "the image " + Printable(creative->image.address, 120) +
                               " does not decode: " + decoded.error));
    return;
  }
  auto picture = std::make_shared<AdPicture>();
  picture->width = decoded.image->width;
  picture->height = decoded.image->height;
  picture->rgba = std::move(decoded.image->rgba);
  picture->revision = 1;
  creative->picture = std::move(picture);
  done(creative, {});
}

void Fetched(World& world, const std::weak_ptr<AdPictureDecoder>& decoder,
             const std::shared_ptr<Creative>& creative, const WebResult& got,
             const StillWanted& wanted, const LoadDone& done) {
  if (!got.ok()) {
    SendErrors(world, creative->ad.errors, VastError::FileNotFound);
    done(nullptr, WithCode(VastError::FileNotFound, "could not fetch the image " +
                                                        Printable(creative->image.address, 120) +
                                                        ": " + got.error));
    return;
  }
  // Without its network nobody would see the picture.
  auto pictures = decoder.lock();
  if (!pictures) return;
  // The callback must not hold the strong pointer: the decoder keeps its jobs, so the two would
  // keep each other alive.
  pictures->Start(got.body, [&world, creative, wanted, done](AdPictureDecoder::Decoded& decoded) {
    if (wanted()) Decoded(world, creative, decoded, done);
  });
}

void Resolved(World& world, const std::weak_ptr<AdPictureDecoder>& decoder,
              const VastResult& result, Slot slot, const StillWanted& wanted,
              const LoadDone& done) {
  // A failed chain has no ad, so its error addresses come from the result. Later failures use the
  // ad's own list, which the chain has filled with the same addresses.
  if (!result.ok()) {
    SendErrors(world, result.errors, result.error);
    done(nullptr, WithCode(result.error, result.message));
    return;
  }
  const VastChoice<VastImage> choice =
      ChooseImage(*result.ad, slot.width, slot.height, slot.fullScreen);
  if (choice.chosen == nullptr) {
    SendErrors(world, result.ad->errors, choice.error);
    const std::string slotName = slot.fullScreen ? "a full screen"
                                                 : "a " + std::to_string(slot.width) + "x" +
                                                       std::to_string(slot.height) + " slot";
    done(nullptr, WithCode(choice.error, choice.error == VastError::FileNotFound
                                             ? "the ad has no image"
                                             : "no PNG image of the ad fits " + slotName));
    return;
  }
  auto creative = std::make_shared<Creative>();
  // The result is only lent for this callback, so the ad and the chosen image are copied for the
  // steps that run later.
  creative->ad = *result.ad;
  creative->image = *choice.chosen;
  WebGet(world, creative->image.address, WebBudget::Image,
         [&world, decoder, creative, wanted, done](const WebResult& got) {
           if (wanted()) Fetched(world, decoder, creative, got, wanted, done);
         });
}

// One display creative for `slot`: the chain, the image, its bytes, its pixels. `done` runs
// once, between frames, unless `wanted` turns false first.
void LoadCreative(World& world, const std::weak_ptr<AdPictureDecoder>& decoder,
                  const std::string& adUnitId, Slot slot, StillWanted wanted, LoadDone done) {
  const std::string address = VastAddress(world.settings(), adUnitId);
  if (address.empty()) {
    done(nullptr, "no ad server is set");
    return;
  }
  // No owner is given to the fetch, so losing the advert does not cancel it; the wanted() test is
  // what ends the load then.
  ResolveVast(address, VastByteCap(world.settings()), WebVastFetch(world),
              [&world, decoder, slot, wanted, done](const VastResult& result) {
                if (wanted()) Resolved(world, decoder, result, slot, wanted, done);
              });
}

// Opens the image's click-through; true when it opened. Its click tracking goes once a showing.
bool ClickThrough(World& world, AdTracker& tracker, const VastImage& image,
                  const std::string& adUnitId) {
  if (image.clickThrough.empty()) {
    Log::Info(kLog, "display ad " + Printable(adUnitId, 60) + " has no click-through address");
    return false;
  }
  // Tracking follows the opening, so an address that failed to open is not counted as a click.
  if (!OpenAddress(world, image.clickThrough)) return false;
  tracker.Send("clickTracking", image.clickTracking);
  return true;
}

// Called on each frame of a showing. Sending once rests on the tracker, which the adverts reset
// for a new creative or a new showing.
void SendViews(AdTracker& tracker, const Creative& creative) {
  tracker.Send("impression", creative.ad.impressions);
  tracker.Send("creativeView", creative.image.creativeView);
}

Vec2 CanvasSize(World& world) {
  const AppState& app = world.app();
  return CanvasFit::For(app.screenWidth, app.screenHeight).canvasSize;
}

// The picture at its own size, or shrunk to fit the slot if it is larger.
Vec2 BannerSize(const AdPicture& picture, AdPixels slot) {
  const float w = static_cast<float>(picture.width);
  const float h = static_cast<float>(picture.height);
  // The 1 keeps small pictures from growing. A 640x200 picture in a 320x50 slot gives min(1, 0.5,
  // 0.25) = 0.25, so it comes out 160x50.
  const float shrink =
      std::min({1.0f, static_cast<float>(slot.width) / w, static_cast<float>(slot.height) / h});
  return {w * shrink, h * shrink};
}

// y grows downwards. A 320x50 banner on a 1280x720 canvas gets centre 480, right 960 and bottom
// 670.
AdRect Place(AdPosition position, Vec2 size, Vec2 canvas) {
  const float left = 0, centre = (canvas.x - size.x) / 2, right = canvas.x - size.x;
  const float top = 0, middle = (canvas.y - size.y) / 2, bottom = canvas.y - size.y;
  switch (position) {
    case AdPosition::Top:
      return {centre, top, size.x, size.y};
    case AdPosition::Bottom:
      return {centre, bottom, size.x, size.y};
    case AdPosition::TopLeft:
      return {left, top, size.x, size.y};
    case AdPosition::TopRight:
      return {right, top, size.x, size.y};
    case AdPosition::BottomLeft:
      return {left, bottom, size.x, size.y};
    case AdPosition::BottomRight:
      return {right, bottom, size.x, size.y};
    case AdPosition::Center:
      return {centre, middle, size.x, size.y};
  }
  return {centre, bottom, size.x, size.y};
}

// The picture as large as the canvas allows with its shape kept, centred.
AdRect Letterbox(const AdPicture& picture, Vec2 canvas) {
  const float w = static_cast<float>(picture.width);
  const float h = static_cast<float>(picture.height);
  // The smaller ratio wins, and unlike a banner the picture may grow: 320x480 on 1280x720 gives
  // min(4, 1.5) = 1.5, so 480x720 at x 400, y 0.
  const float scale = std::min(canvas.x / w, canvas.y / h);
  return {(canvas.x - w * scale) / 2, (canvas.y - h * scale) / 2, w * scale, h * scale};
}

}  // namespace

// --- banner

class VastBanner final : public BannerAd {
 public:
  VastBanner(World& world, std::weak_ptr<AdPictureDecoder> decoder,
             std::shared_ptr<AdEventQueue> queue, std::string adUnitId, AdSize size,
             AdPosition position)
      : BannerAd(std::move(queue), std::move(adUnitId), size, position),
        world_(world),
        decoder_(std::move(decoder)),
        tracker_(world) {}

  // Loaded and not hidden: a loaded banner shows itself.
  bool visible() const { return creative_ != nullptr && shown_ && !destroyed(); }
  // Nobody but the network holds it and it can never come on screen again.
  bool forgettable(long holders) const { return destroyed() || (holders <= 1 && !shown_); }

  AdLayer Layer() const {
    AdLayer layer;
    const AdPixels slot = AdSizePixels(size(), VastDisplayAds::kSlotCanvasWidth);
    layer.rect = Place(position(), BannerSize(*creative_->picture, slot), CanvasSize(world_));
    layer.picture = creative_->picture;
    return layer;
  }

  void Advance() {
    if (visible()) SendViews(tracker_, *creative_);
  }

  // A press on the banner is used up even when nothing opens, so a banner beneath does not get it.
  // The events are posted only when the address opened.
  bool Press(float x, float y) {
    if (!visible() || !Layer().rect.Contains(x, y)) return false;
    if (ClickThrough(world_, tracker_, creative_->image, adUnitId())) {
      Post(AdEvent::Opening);
      Post(AdEvent::LeftApplication);
    }
    return true;
  }

 protected:
  // A banner already on screen keeps its advert until the new one has come.
  void DoLoad() override {
    // Starting a load makes older ones unwanted: with load 1 still running, a second call sets
    // load_ to 2, so load 1's test finds 2 where it expects 1 and it ends without an event.
    const uint64_t load = ++load_;
    std::weak_ptr<VastBanner> weak = std::static_pointer_cast<VastBanner>(shared_from_this());
    const AdPixels slot = AdSizePixels(size(), VastDisplayAds::kSlotCanvasWidth);
    LoadCreative(
        world_, decoder_, adUnitId(), {slot.width, slot.height, false},
        [weak, load] {
          auto banner = weak.lock();
          return banner && !banner->destroyed() && banner->load_ == load;
        },
        [weak](std::shared_ptr<Creative> creative, const std::string& message) {
          auto banner = weak.lock();
          if (!banner) return;
          if (!creative) {
            Log::Info(kLog,
                      "banner " + Printable(banner->adUnitId(), 60) + " did not load: " + message);
            banner->Post(AdEvent::FailedToLoad, message);
            return;
          }
          banner->creative_ = std::move(creative);
          // The new creative counts as a showing of its own, so its views and click tracking have
          // to go out again.
          banner->tracker_.Reset();
          banner->Post(AdEvent::Loaded);
        });
  }
  void DoShow() override { shown_ = true; }
  void DoHide() override { shown_ = false; }
  // Raising the number drops a load still running, and releasing the creative frees the pixels
  // once no layer shares them.
  void DoDestroy() override {
    ++load_;
    creative_.reset();
  }

 private:
  World& world_;
  std::weak_ptr<AdPictureDecoder> decoder_;
  std::shared_ptr<Creative> creative_;
  AdTracker tracker_;
  uint64_t load_ = 0;  // the latest load; what older ones bring is dropped
  bool shown_ = true;
};

// --- interstitial

class VastInterstitial final : public InterstitialAd {
 public:
  VastInterstitial(World& world, std::weak_ptr<AdPictureDecoder> decoder,
                   std::shared_ptr<AdEventQueue> queue, std::string adUnitId)
      : InterstitialAd(std::move(queue), std::move(adUnitId)),
        world_(world),
        decoder_(std::move(decoder)),
        tracker_(world) {}

  bool showing() const { return state_ == State::Showing && !destroyed(); }
  // The network's own list counts as one holder. An unheld interstitial is let go even while
  // loading or loaded, as nobody is left to show it.
  bool forgettable(long holders) const { return destroyed() || (holders <= 1 && !showing()); }
  // With the slack, 0.9999999999 + 1e-9 reaches 1.0, so the button shows on the frame that
  // completes the second and not one later.
  bool closeShown() const {
    return showing() && shownFor_ + kTimeSlack >= VastDisplayAds::kCloseDelay;
  }

  AdLayer Layer() const {
    const Vec2 canvas = CanvasSize(world_);
    AdLayer layer;
    layer.rect = Letterbox(*creative_->picture, canvas);
    layer.picture = creative_->picture;
    layer.fullScreen = true;
    if (closeShown()) {
      layer.button = VastDisplayAds::kCloseLabel;
      layer.buttonRect = VastDisplayAds::CloseButtonRect(canvas.x, canvas.y);
    }
    return layer;
  }

  void Advance(double seconds) {
    if (!showing()) return;
    SendViews(tracker_, *creative_);
    shownFor_ += seconds;
  }

  // Covering the screen, it takes every press. Where the close button goes, a press before it
  // shows does nothing: a player reaching for it is not sent to the store.
  bool Press(float x, float y) {
    if (!showing()) return false;
    const Vec2 canvas = CanvasSize(world_);
    // Tested before the picture, since the two can overlap and a press on the close button must
    // not open the ad.
    if (VastDisplayAds::CloseButtonRect(canvas.x, canvas.y).Contains(x, y)) {
      if (closeShown()) Close();
      return true;
    }
    // The bars beside the picture take the press without opening anything. A click leaves the
    // advert on screen, and DoShow has already posted Opening, so only LeftApplication follows.
    if (Letterbox(*creative_->picture, canvas).Contains(x, y) &&
        ClickThrough(world_, tracker_, creative_->image, adUnitId())) {
      Post(AdEvent::LeftApplication);
    }
    return true;
  }

  // Follows the close button: before it shows, the back press is used up without effect, so it
  // cannot cut the delay short.
  bool Back() {
    if (!showing()) return false;
    if (closeShown()) Close();
    return true;
  }

 protected:
  void DoLoad() override {
    // A reload would replace the state and the creative in use on screen, so the call is dropped,
    // with no event.
    if (showing()) {
      Log::Info(kLog,
                "interstitial " + Printable(adUnitId(), 60) + " is on screen: not loaded again");
      return;
    }
    state_ = State::Loading;
    const uint64_t load = ++load_;
    std::weak_ptr<VastInterstitial> weak =
        std::static_pointer_cast<VastInterstitial>(shared_from_this());
    LoadCreative(
        world_, decoder_, adUnitId(),
        {VastDisplayAds::kSlotCanvasWidth, VastDisplayAds::kSlotCanvasHeight, true},
        [weak, load] {
          auto ad = weak.lock();
          return ad && !ad->destroyed() && ad->load_ == load;
        },
        [weak](std::shared_ptr<Creative> creative, const std::string& message) {
          auto ad = weak.lock();
          if (!ad) return;
          if (!creative) {
            ad->state_ = State::Idle;
            Log::Info(kLog, "interstitial " + Printable(ad->adUnitId(), 60) +
                                " did not load: " + message);
            ad->Post(AdEvent::FailedToLoad, message);
            return;
          }
          ad->creative_ = std::move(creative);
          ad->state_ = State::Loaded;
          ad->Post(AdEvent::Loaded);
        });
  }
  bool DoIsLoaded() const override { return state_ == State::Loaded; }
  // Only a Loaded advert passes, which also means one showing per load, as closing leaves it Done.
  // The clock and the tracker start afresh so that a reloaded advert gets its full delay and sends
  // its views again.
  void DoShow() override {
    if (state_ != State::Loaded) {
      Log::Info(kLog, "interstitial " + Printable(adUnitId(), 60) + " has not loaded: not shown");
      return;
    }
    state_ = State::Showing;
    shownFor_ = 0;
    tracker_.Reset();
    Post(AdEvent::Opening);
  }
  void DoDestroy() override {
    ++load_;
    state_ = State::Done;
    creative_.reset();
  }

 private:
  // Shown once: a closed interstitial is done until it loads again.
  enum class State { Idle, Loading, Loaded, Showing, Done };

  // No load can be running here, because DoLoad refuses while showing and DoShow needs a finished
  // load, so load_ can stay as it is.
  void Close() {
    state_ = State::Done;
    creative_.reset();
    Post(AdEvent::Closed);
  }

  World& world_;
  std::weak_ptr<AdPictureDecoder> decoder_;
  std::shared_ptr<Creative> creative_;
  AdTracker tracker_;
  State state_ = State::Idle;
  double shownFor_ = 0;  // real seconds on screen
  uint64_t load_ = 0;
};

// --- the network

VastDisplayAds::VastDisplayAds(World& world)
    : world_(world), decoder_(std::make_shared<AdPictureDecoder>()) {}

// Members go in reverse order: the lists of adverts first, the decoder after them, which then
// waits for decodes still running. Adverts the game still holds have only a weak pointer to it, so
// their loads stop there.
VastDisplayAds::~VastDisplayAds() = default;

void VastDisplayAds::Initialize(const std::string& appId) {
  appId_ = appId;
  Log::Info(kLog, "display ads: VAST from " + Printable(world_.settings().Get("ad_server"), 120) +
                      " for " + Printable(appId, 60));
}

std::shared_ptr<BannerAd> VastDisplayAds::CreateBanner(const std::string& adUnitId, AdSize size,
                                                       AdPosition position) {
  // The list holds the banner from here on, so the game may let go of it and it still loads and
  // shows.
  auto banner = std::make_shared<VastBanner>(world_, decoder_, queue(), adUnitId, size, position);
  banners_.push_back(banner);
  return banner;
}

std::shared_ptr<InterstitialAd> VastDisplayAds::CreateInterstitial(const std::string& adUnitId) {
  auto interstitial = std::make_shared<VastInterstitial>(world_, decoder_, queue(), adUnitId);
  // Unlike a banner, this one is dropped at the next Forget if the caller keeps no pointer to it.
  interstitials_.push_back(interstitial);
  return interstitial;
}

AdRect VastDisplayAds::CloseButtonRect(float canvasWidth, float /*canvasHeight*/) {
  // On a canvas 1280 wide the button spans x 1106 to 1256 and y 24 to 84.
  constexpr float kWidth = 150, kHeight = 60, kMargin = 24;
  return {canvasWidth - kMargin - kWidth, kMargin, kWidth, kHeight};
}

// A banner nobody holds stays while it is on screen; the game may have let go of it and still
// expect it there.
void VastDisplayAds::Forget() {
  // Taken by reference: a copy would raise use_count to 2 and an unheld advert would look held.
  std::erase_if(banners_, [](const auto& b) { return b->forgettable(b.use_count()); });
  std::erase_if(interstitials_, [](const auto& i) { return i->forgettable(i.use_count()); });
}

int VastDisplayAds::picturesDecodedOnTheMainThread() const {
  return decoder_->decodedByAsker();
}

// Decodes are handed over first, so a visible banner that finishes loading sends its views in this
// same call. Forget comes next, so adverts it drops are not advanced.
void VastDisplayAds::Advance(double unscaledSeconds) {
  decoder_->HandOver();
  Forget();
  for (const auto& banner : banners_) banner->Advance();
  for (const auto& interstitial : interstitials_) interstitial->Advance(unscaledSeconds);
}

void VastDisplayAds::AppendLayers(std::vector<AdLayer>& out) const {
  for (const auto& banner : banners_) {
    if (banner->visible()) out.push_back(banner->Layer());
  }
  for (const auto& interstitial : interstitials_) {
    if (interstitial->showing()) out.push_back(interstitial->Layer());
  }
}

// Runs against the order of AppendLayers, where interstitials come after banners, so the topmost
// advert is asked first. A showing interstitial takes any press, so the banners under it never see
// one.
bool VastDisplayAds::Press(float x, float y) {
  for (auto it = interstitials_.rbegin(); it != interstitials_.rend(); ++it) {
    if ((*it)->Press(x, y)) return true;
  }
  for (auto it = banners_.rbegin(); it != banners_.rend(); ++it) {
    if ((*it)->Press(x, y)) return true;
  }
  return false;
}

// Banners have no part in this. False means no interstitial was showing, which leaves the back
// press to the caller.
bool VastDisplayAds::Back() {
  for (auto it = interstitials_.rbegin(); it != interstitials_.rend(); ++it) {
    if ((*it)->Back()) return true;
  }
  return false;
}

std::unique_ptr<DisplayAdNetwork> MakeVastDisplayAds(World& world) {
  return std::make_unique<VastDisplayAds>(world);
}

}  // namespace engine
