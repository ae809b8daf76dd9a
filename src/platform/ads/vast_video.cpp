/*
 * Fetches one video ad for each placement, keeps the files in a cache folder and plays one at a
 * time over the game. Initialize starts every slot on its way: the VAST chain is resolved, a media
 * file chosen and downloaded unless cached, and Probe opens it to mark the slot ready. Show then
 * opens a decoder of its own and creates the Playback, Advance moves it on each frame, and End
 * tears it down and posts the outcome. play_ is set only while an ad is up; replies from the web
 * reach a slot through weak pointers.
 */
#include "platform/ads/vast_video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/ads/null_ads.h"
#include "platform/ads/vast_chain.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/engine/log.h"
#include "platform/settings.h"

namespace engine {
namespace {

constexpr const char* kLog = "VideoAds";
// The unit of the rectangles below and of touch positions, and also the size limit when a media
// file is chosen.
constexpr float kCanvasWidth = 1280;
constexpr float kCanvasHeight = 720;
// Sound is queued this far ahead of the picture, so the mixer never runs dry between frames.
constexpr double kSoundLead = 0.25;
// How long a run on its own clock waits for the decoder before showing what it has.
constexpr std::chrono::milliseconds kClockWait{2000};
constexpr int kStreamChannels = 2;

// The cache's name for a media address: FNV-1a, stable from one build to the next.
std::string CacheName(std::string_view address) {
  uint64_t hash = 1469598103934665603ull;
  for (const char c : address) {
    // The cast matters: where char is signed, a byte above 127 would be sign-extended and change
    // the upper bits of the hash, so the same address would get another file name.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
  return std::string(text) + ".mp4";
}

const char* ResultName(ShowResult result) {
  switch (result) {
    case ShowResult::Failed:
      return "failed";
    case ShowResult::Skipped:
      return "skipped";
    case ShowResult::Finished:
      return "finished";
  }
  return "?";
}

}  // namespace

// Order matters: Find answers an empty placement name with the first in the list.
std::vector<VideoPlacement> GamePlacements() {
  return {{"video", false}, {"rewardedVideo", true}};
}

// Goes from Idle to Fetching, then to Ready or Failed; Show also moves a Ready slot to Failed when
// its file no longer opens. Playing an ad leaves the slot Ready, so the same video can be shown
// again without a new fetch. Slots are held by shared_ptr so that web callbacks can keep weak
// ones.
struct VastVideoAds::Slot {
  enum class State { Idle, Fetching, Ready, Failed };

  // A plain pointer back; callbacks follow it only after locking their weak pointer to the slot.
  VastVideoAds* owner = nullptr;
  VideoPlacement placement;
  State state = State::Idle;
  VastAd ad;
  VastMediaFile media;
  // Set once the media file is chosen, and the key by which Downloaded and Probe find the slots
  // that wait for one video.
  std::filesystem::path file;
  VideoInfo info;
  WebRequest download;
};

struct VastVideoAds::Playback {
  Playback(World& world, Slot& shown) : slot(&shown), tracker(world) {}

  Slot* slot;
  std::unique_ptr<VideoDecoder> decoder;
  ShowCallback onOutcome;
  AdTracker tracker;
  // Stays -1 for a video without sound; Present queues sound only for 0 and up.
  int stream = -1;
  bool started = false;  // the first picture is on screen
  double position = 0;
  double duration = 0;
  // Seconds into the video; empty for a rewarded placement or an ad without a skipoffset, and then
  // no Skip button appears.
  std::optional<double> skipAt;
  std::shared_ptr<AdPicture> picture;
  uint64_t revision = 0;
  std::vector<float> sound;

  // The dereference relies on Resolved, which fails a slot whose ad has no linear part before it
  // can become Ready.
  const VastLinear& linear() const { return *slot->ad.linear; }
  // An empty label means there is no button, and Press and Back go by that. The 1e-9 absorbs
  // rounding in a position summed from many small steps, which could otherwise hold the button
  // back a frame.
  std::string button() const {
    if (!started) return {};
    if (slot->placement.rewarded) return "Close";
    return skipAt && position + 1e-9 >= *skipAt ? "Skip" : "";
  }
  std::vector<std::string> Tracking(VastEvent event) const {
    const auto it = linear().tracking.find(event);
    return it == linear().tracking.end() ? std::vector<std::string>() : it->second;
  }
};

VastVideoAds::VastVideoAds(World& world, std::filesystem::path dataFolder,
                           std::vector<VideoPlacement> placements)
    : world_(world), dataFolder_(std::move(dataFolder)) {
  for (auto& placement : placements) {
    auto slot = std::make_shared<Slot>();
    slot->owner = this;
    slot->placement = std::move(placement);
    slots_.push_back(std::move(slot));
  }
}

VastVideoAds::~VastVideoAds() {
  // The world is still used here, so it must outlive this object. The audio hold taken in Show has
  // to be undone, or the game would stay held after its ads are gone.
  for (const auto& slot : slots_) slot->download.Cancel();
  if (play_) {
    world_.audio().DestroyStream(play_->stream);
    world_.HoldAudioForAd(false);
  }
}

std::filesystem::path VastVideoAds::cacheFolder() const {
  // An empty data folder gives an empty path, not a bare relative one, which would land in the
  // working directory. Initialize stops before fetching in that case.
  return dataFolder_.empty() ? std::filesystem::path() : dataFolder_ / kVideoCacheFolder;
}

VastVideoAds::Slot* VastVideoAds::Find(std::string_view placement) const {
  if (slots_.empty()) return nullptr;
  if (placement.empty()) return slots_.front().get();
  for (const auto& slot : slots_) {
    if (slot->placement.name == placement) return slot.get();
  }
  return nullptr;
}

// ---------------------------------------------------------------- fetching

void VastVideoAds::Initialize(const std::string& gameId) {
  // A second call must not start the slots again while their first requests are still running.
  if (initialized_) return;
  initialized_ = true;
  Log::Info(kLog, "initialised for game " + Printable(gameId, 60));
  // On this and the following early returns the slots stay Idle, so IsReady says no and Show posts
  // Failed.
  if (VastAddress(world_.settings(), "video").empty()) {
    Log::Info(kLog, "no ad server: no videos");
    return;
  }
  if (dataFolder_.empty()) {
    Log::Error(kLog, "no data folder to keep videos in: no videos");
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(cacheFolder(), ec);
  if (ec) {
    Log::Error(kLog, "cannot make " + cacheFolder().string() + ": " + ec.message());
    return;
  }
  for (const auto& slot : slots_) Fetch(slot);
}

void VastVideoAds::Fetch(const std::shared_ptr<Slot>& slot) {
  // Set before anything is requested, because Downloaded and Probe pass over slots that are not in
  // Fetching.
  slot->state = Slot::State::Fetching;
  const std::string address = VastAddress(world_.settings(), slot->placement.name);
  ResolveVast(address, VastByteCap(world_.settings()), WebVastFetch(world_),
              [weak = std::weak_ptr<Slot>(slot)](const VastResult& result) {
                // A network replaced while its documents came hears nothing more.
                if (auto s = weak.lock()) s->owner->Resolved(s, result);
              });
}

void VastVideoAds::Resolved(const std::shared_ptr<Slot>& shared, const VastResult& result) {
  Slot& slot = *shared;
  const std::string& name = slot.placement.name;
  if (!result.ok()) {
    Log::Error(kLog, name + ": " + result.message);
    // The addresses come from the result and not from the slot, whose ad is not filled in yet.
    if (result.error != VastError::None) SendError(result.errors, result.error);
    slot.state = Slot::State::Failed;
    return;
  }
  const VastAd& ad = *result.ad;
  const auto choice =
      ChooseMediaFile(ad, static_cast<int>(kCanvasWidth), static_cast<int>(kCanvasHeight));
  if (choice.chosen == nullptr || !ad.linear) {
    Log::Error(kLog, name + ": the ad has no video to play here");
    SendError(ad.errors, choice.error != VastError::None ? choice.error : VastError::FileNotFound);
    slot.state = Slot::State::Failed;
    return;
  }
  // `chosen` points into the result's ad, so the slot takes copies and needs nothing of the result
  // after this call.
  slot.ad = ad;
  slot.media = *choice.chosen;
  slot.file = cacheFolder() / CacheName(slot.media.address);
  std::error_code ec;
  // A cached file skips the download and goes straight to Probe. An error from the file system
  // reads as "not there" and leads to a fetch.
  if (std::filesystem::is_regular_file(slot.file, ec)) {
    Probe(slot.file);
    return;
  }
  // Placements that serve one video share its download.
  for (const auto& other : slots_) {
    // Returning leaves this slot in Fetching without a download of its own. When the other slot's
    // download ends, Downloaded and Probe settle every waiting slot with the same file path, this
    // one included.
    if (other.get() != &slot && other->file == slot.file && other->download.valid() &&
        !other->download.done()) {
      return;
    }
  }
  slot.download = WebGet(world_, slot.media.address, WebBudget::Video,
                         [weak = std::weak_ptr<Slot>(shared)](const WebResult& got) {
                           if (auto s = weak.lock()) s->owner->Downloaded(*s, got);
                         });
}

void VastVideoAds::Downloaded(Slot& slot, const WebResult& result) {
  const std::filesystem::path file = slot.file;
  std::string why;
  if (!result.ok()) {
    why = "cannot fetch " + Printable(slot.media.address, 120) + ": " + result.error;
  } else {
    // Written under another name and renamed, so the cache never holds half a file.
    auto part = file;
    part += ".part";
    std::error_code ec;
    {
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      out.write(result.body.data(), static_cast<std::streamsize>(result.body.size()));
      // Closed before the test because the last buffered bytes are written at this point, and a
      // full disk may only show up now. The one test then covers opening, writing and closing. The
      // file must also be closed before the rename, which Windows may refuse on an open file.
      out.close();
      if (!out) ec = std::make_error_code(std::errc::io_error);
    }
    if (!ec) std::filesystem::rename(part, file, ec);
    if (!ec) {
      Probe(file);
      return;
    }
    // The message is built before the clean-up, since remove overwrites `ec`.
    why = "cannot keep the video in " + cacheFolder().string() + ": " + ec.message();
    std::filesystem::remove(part, ec);
  }
  for (const auto& s : slots_) {
    if (s->file != file || s->state != Slot::State::Fetching) continue;
    Log::Error(kLog, s->placement.name + ": " + why);
    // Only a failed fetch is reported to the ad's error addresses; trouble with the local disk is
    // logged and goes no further.
    if (!result.ok()) SendError(s->ad.errors, VastError::FileNotFound);
    s->state = Slot::State::Failed;
  }
}

// Reads the header of a cached file for every placement waiting on it.
void VastVideoAds::Probe(const std::filesystem::path& file) {
  std::string why;
  VideoDecoderOptions options;
  options.sampleRate = world_.audio().streamRate();
  options.channels = kStreamChannels;
  // Opened just to see whether the file plays and to read its info. This decoder goes away at the
  // end of the function, and Show opens another with the same options.
  auto decoder = VideoDecoder::Open(file, options, why);
  if (!decoder) {
    // A bad file is not kept: the next start fetches it again.
    std::error_code ec;
    std::filesystem::remove(file, ec);
  }
  for (const auto& s : slots_) {
    if (s->file != file || s->state != Slot::State::Fetching) continue;
    if (!decoder) {
      Log::Error(kLog, s->placement.name + ": cannot play " + Printable(s->media.address, 120) +
                           ": " + why);
      SendError(s->ad.errors, VastError::ProblemDisplaying);
      s->state = Slot::State::Failed;
      continue;
    }
    s->info = decoder->info();
    s->state = Slot::State::Ready;
    Log::Info(kLog, s->placement.name + " is ready: " + std::to_string(s->info.width) + "x" +
                        std::to_string(s->info.height) + ", " + std::to_string(s->info.duration) +
                        " s");
  }
}

void VastVideoAds::SendError(const std::vector<std::string>& addresses, VastError code) {
  for (const auto& address : addresses) {
    // One request per address, and a failure is only logged: an error report that fails does not
    // cause another. The lambda copies the address because the reply may come after the vector is
    // gone.
    WebGet(world_, VastErrorAddress(address, code), WebBudget::Document,
           [address](const WebResult& result) {
             if (!result.ok()) {
               Log::Info(kLog,
                         "error report to " + Printable(address, 120) + " failed: " + result.error);
             }
           });
  }
}

// ---------------------------------------------------------------- showing

bool VastVideoAds::IsReady(std::string_view placement) const {
  const Slot* slot = Find(placement);
  // While a video plays, no placement counts as ready, since Show would refuse it.
  return slot != nullptr && slot->state == Slot::State::Ready && !play_;
}

void VastVideoAds::Show(std::string_view placement, ShowCallback onOutcome) {
  Slot* slot = Find(placement);
  const std::string name = slot != nullptr ? slot->placement.name : std::string(placement);
  // Each refusal below hands the callback to PostOutcome as Failed. Past them the Playback owns
  // it, and End posts it.
  if (play_) {
    Log::Error(kLog, "cannot show " + Printable(name, 60) + " while a video plays");
    PostOutcome(std::move(onOutcome), ShowResult::Failed);
    return;
  }
  if (slot == nullptr || slot->state != Slot::State::Ready) {
    Log::Info(kLog, Printable(name, 60) + " is not ready");
    PostOutcome(std::move(onOutcome), ShowResult::Failed);
    return;
  }
  std::string why;
  VideoDecoderOptions options;
  options.sampleRate = world_.audio().streamRate();
  options.channels = kStreamChannels;
  auto decoder = VideoDecoder::Open(slot->file, options, why);
  if (!decoder) {
    // The cached file went bad or away since it was probed.
    Log::Error(kLog, name + ": cannot play the cached video: " + why);
    SendError(slot->ad.errors, VastError::ProblemDisplaying);
    std::error_code ec;
    std::filesystem::remove(slot->file, ec);
    // The slot stays unusable after this: the file is removed and Show does not fetch it again.
    slot->state = Slot::State::Failed;
    PostOutcome(std::move(onOutcome), ShowResult::Failed);
    return;
  }
  auto play = std::make_unique<Playback>(world_, *slot);
  play->duration = decoder->info().duration;
  play->onOutcome = std::move(onOutcome);
  // A rewarded placement ignores the ad's skipoffset. Otherwise a percentage is taken of the
  // decoder's duration, not the document's: "25%" of a 30 second video puts the button at 7.5
  // seconds.
  if (!slot->placement.rewarded && slot->ad.linear->skipOffset) {
    play->skipAt = slot->ad.linear->skipOffset->Seconds(play->duration);
  }
  if (decoder->info().hasAudio) play->stream = world_.audio().CreateStream(kStreamChannels);
  decoder->Start();
  play->decoder = std::move(decoder);
  // play_ is set once everything that can fail has passed, so a refused Show leaves nothing to
  // clean up.
  play_ = std::move(play);
  world_.HoldAudioForAd(true);
  Log::Info(kLog, "showing " + name);
}

void VastVideoAds::Advance(double unscaledSeconds) {
  if (!play_) return;
  Playback& p = *play_;
  // A negative, infinite or NaN step counts as no time, so the position cannot run backwards or
  // become NaN.
  const double dt = std::isfinite(unscaledSeconds) && unscaledSeconds > 0 ? unscaledSeconds : 0;
  // Until the first picture is up the clock stays at 0, so time spent starting the decoder is not
  // cut from the video.
  const double target = p.started ? p.position + dt : 0;
  // A run on its own clock waits for the decoder so that one seed gives one run; a window
  // only asks, and holds the video's clock while the decoder catches up.
  p.decoder->WaitUntil(target, target + kSoundLead,
                       world_.app().headless ? kClockWait : std::chrono::milliseconds(0));
  if (const std::string failure = p.decoder->failure(); !failure.empty()) {
    Log::Error(kLog, p.slot->placement.name + ": playback stopped: " + failure);
    SendError(p.slot->ad.errors, VastError::ProblemDisplaying);
    // End destroys the Playback that `p` refers to, so nothing may touch `p` afterwards.
    End(ShowResult::Failed, nullptr);
    return;
  }
  const double decoded = p.decoder->decodedUntil();
  if (!p.started) {
    // Nothing is decoded yet: the ad stays unstarted, with no button and no tracking, and the next
    // frame tries again.
    if (decoded <= 0) return;
    p.started = true;
    p.position = 0;
  } else {
    // The position never passes what is decoded. At 3.00 with a step of 0.02 and pictures decoded
    // to 3.01, it moves to 3.01 and the lost time is not made up.
    p.position = std::min(target, decoded);
  }
  Present();
  if (!play_) return;
  // The end is measured by what was decoded and not by the stated duration, so a file whose header
  // is slightly off still finishes.
  if (p.decoder->ended() && p.position + 1e-9 >= decoded) {
    End(ShowResult::Finished, "complete");
  }
}

// The picture and the sound due now, and the tracking they earn.
void VastVideoAds::Present() {
  Playback& p = *play_;
  if (auto picture = p.decoder->TakePicture(p.position)) {
    // A fresh AdPicture is made each time, because AppendLayers hands out shared pointers and a
    // layer may still hold the last one. When no new picture is due, the old one stays; the
    // revision tells them apart.
    auto shown = std::make_shared<AdPicture>();
    shown->width = picture->width;
    shown->height = picture->height;
    shown->rgba = std::move(picture->rgba);
    shown->revision = ++p.revision;
    p.picture = std::move(shown);
  }
  p.sound.clear();
  // Sound is taken up to a quarter second ahead: at position 2.0, up to 2.25. It is taken from the
  // decoder even when there is no stream to queue it on.
  const size_t frames = p.decoder->TakeSound(p.position + kSoundLead, p.sound);
  if (frames > 0 && p.stream >= 0) world_.audio().QueueStream(p.stream, p.sound.data(), frames);

  // Until a picture has been shown there is no impression and no start. After that these sends run
  // again each frame under the same names; this method keeps no record of what went out.
  if (!p.picture) return;
  p.tracker.Send("impression", p.slot->ad.impressions);
  p.tracker.Send("start", p.Tracking(VastEvent::Start));
  const std::pair<double, VastEvent> quartiles[] = {{0.25, VastEvent::FirstQuartile},
                                                    {0.5, VastEvent::Midpoint},
                                                    {0.75, VastEvent::ThirdQuartile}};
  const char* names[] = {"firstQuartile", "midpoint", "thirdQuartile"};
  for (size_t i = 0; i < 3; ++i) {
    // With a duration of 30 the marks are 7.5, 15 and 22.5 seconds. They are tested separately, so
    // a long frame that crosses two of them sends both, in order.
    if (p.position + 1e-9 >= quartiles[i].first * p.duration) {
      p.tracker.Send(names[i], p.Tracking(quartiles[i].second));
    }
  }
}

void VastVideoAds::End(ShowResult result, const char* event) {
  // Taken out of play_ first, so from here on the object counts as not playing. The Playback
  // itself lives to the end of this function, which still needs its tracker, slot and callback.
  std::unique_ptr<Playback> play = std::move(play_);
  // A null event, as after a decoder failure, sends no tracking.
  if (event != nullptr) {
    const std::string name = event;
    const VastEvent which = name == "complete" ? VastEvent::Complete
                            : name == "skip"   ? VastEvent::Skip
                                               : VastEvent::Close;
    play->tracker.Send(name, play->Tracking(which));
  }
  // Saved before the Playback goes, so trackingSent can still answer once the ad is over.
  lastTracking_ = play->tracker.journal();
  world_.audio().DestroyStream(play->stream);
  play->decoder.reset();
  world_.HoldAudioForAd(false);
  Log::Info(kLog, play->slot->placement.name + " " + ResultName(result));
  // The outcome comes last, when play_ is empty and the audio hold released, so a callback that
  // shows another ad is not refused because of this one.
  PostOutcome(std::move(play->onOutcome), result);
}

// ---------------------------------------------------------------- on screen

double VastVideoAds::position() const {
  return play_ ? play_->position : 0;
}

std::string VastVideoAds::button() const {
  return play_ ? play_->button() : std::string();
}

std::vector<std::string> VastVideoAds::trackingSent() const {
  return play_ ? play_->tracker.journal() : lastTracking_;
}

AdRect VastVideoAds::ButtonRect() {
  constexpr float kWidth = 160;
  constexpr float kHeight = 56;
  constexpr float kMargin = 24;
  // The left edge is 1280 - 160 - 24 = 1096, which leaves the margin of 24 on the right.
  return {kCanvasWidth - kWidth - kMargin, kMargin, kWidth, kHeight};
}

AdRect VastVideoAds::pictureRect() const {
  if (!play_) return {};
  const VideoInfo& info = play_->slot->info;
  // Without a usable picture size the video fills the canvas, which also avoids dividing by zero
  // below. A 640x480 picture gets the scale min(2, 1.5) = 1.5, so it is 960x720 with 160 free on
  // each side.
  if (info.pictureWidth <= 0 || info.pictureHeight <= 0) return {0, 0, kCanvasWidth, kCanvasHeight};
  // As large as the canvas allows, in its own shape, in the middle.
  const float scale = std::min(kCanvasWidth / static_cast<float>(info.pictureWidth),
                               kCanvasHeight / static_cast<float>(info.pictureHeight));
  const float w = static_cast<float>(info.pictureWidth) * scale;
  const float h = static_cast<float>(info.pictureHeight) * scale;
  return {(kCanvasWidth - w) / 2, (kCanvasHeight - h) / 2, w, h};
}

void VastVideoAds::AppendLayers(std::vector<AdLayer>& out) const {
  if (!play_) return;
  AdLayer backdrop;  // no picture: black over the whole game
  backdrop.rect = {0, 0, kCanvasWidth, kCanvasHeight};
  backdrop.fullScreen = true;
  out.push_back(std::move(backdrop));
  // Before the first picture the black backdrop alone is given out, so the game is covered as soon
  // as the ad is up.
  if (!play_->picture) return;
  AdLayer video;
  video.rect = pictureRect();
  video.picture = play_->picture;
  video.fullScreen = true;
  video.button = play_->button();
  if (!video.button.empty()) video.buttonRect = ButtonRect();
  out.push_back(std::move(video));
}

// Callers must have checked that an ad is playing. Both kinds end as Skipped and differ only in
// the event tracked; play_ is empty afterwards.
void VastVideoAds::PressButton() {
  if (play_->slot->placement.rewarded) {
    End(ShowResult::Skipped, "close");
  } else {
    End(ShowResult::Skipped, "skip");
  }
}

bool VastVideoAds::Press(float x, float y) {
  if (!play_) return false;
  // The button is tested before the picture because it can lie on top of it; the other way round,
  // closing the ad would count as a click on it.
  if (!play_->button().empty() && ButtonRect().Contains(x, y)) {
    PressButton();
    return true;
  }
  if (play_->started && pictureRect().Contains(x, y)) {
    const VastLinear& linear = play_->linear();
    // A click is tracked even when the ad has no address to open, and the video plays on.
    play_->tracker.Send("clickTracking", linear.clickTracking);
    if (!linear.clickThrough.empty()) OpenAddress(world_, linear.clickThrough);
  }
  return true;  // it covers the screen: nothing under it hears the press
}

bool VastVideoAds::Back() {
  if (!play_) return false;
  // With no button yet, the key is swallowed and the ad goes on, so Back cannot leave a video
  // earlier than the button would.
  if (!play_->button().empty()) PressButton();
  return true;
}

std::unique_ptr<VideoAdNetwork> MakeVastVideoAds(World& world, std::filesystem::path dataFolder) {
  // The decoder's module is loaded here, the first time it is needed.
  std::string why;
  if (LoadVideoDecoder(why) == nullptr) {
    Log::Error(kLog, why + "; no video ads will play");
    // The caller gets a network object in either case and need not test for null.
    return std::make_unique<NullVideoAds>();
  }
  return std::make_unique<VastVideoAds>(world, std::move(dataFolder));
}

}  // namespace engine
