#pragma once
// The video network on VAST. Once initialised it fetches each placement's ad, follows its
// wrappers, and keeps the chosen MP4 in a cache in the data folder; a placement is ready once
// its file is there and its header reads. A shown video fills the screen, holds the game's
// sound while its own plays through the world's mixer, sends its tracking once per showing,
// and reports Finished only when it played to its end.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads.h"
#include "platform/ads/ad_tracker.h"
#include "platform/ads/vast_chain.h"
#include "platform/ads/vast_reader.h"
#include "platform/ads/video_decoder.h"
#include "platform/app.h"

namespace engine {

class World;

struct VideoPlacement {
  std::string name;
  // A rewarded video cannot be skipped: it has a "Close" from its first picture, and closing
  // it counts as skipped.
  bool rewarded = false;
};

// "video", the default placement (skippable from its ad's skipoffset), and "rewardedVideo".
std::vector<VideoPlacement> GamePlacements();

// Cached videos live in this folder of the data folder.
inline constexpr const char* kVideoCacheFolder = "ad_cache";

class VastVideoAds final : public VideoAdNetwork {
 public:
  // `dataFolder` empty: nowhere to keep videos, so none is ever ready. The first placement is
  // the default one.
  VastVideoAds(World& world, std::filesystem::path dataFolder,
               std::vector<VideoPlacement> placements = GamePlacements());
  ~VastVideoAds() override;

  // Starts fetching every placement's ad; with no ad server, nothing (and no socket opens).
  // Only the first call does anything.
  void Initialize(const std::string& gameId) override;
  bool IsReady(std::string_view placement = {}) const override;
  // A placement that is not ready, or a show while a video plays, reports Failed.
  void Show(std::string_view placement = {}, ShowCallback onOutcome = nullptr) override;

  void Advance(double unscaledSeconds) override;
  void AppendLayers(std::vector<AdLayer>& out) const override;
  bool Press(float x, float y) override;
  bool Back() override;

  // --- what a test or a log reads
  bool playing() const { return play_ != nullptr; }
  // Seconds into the playing video; 0 before its first picture.
  double position() const;
  // The button on screen now ("Skip", "Close"), empty for none.
  std::string button() const;
  // The tracking events sent by the current or the last showing, in order.
  std::vector<std::string> trackingSent() const;
  std::filesystem::path cacheFolder() const;
  // Canvas rectangles of the playing video's button and picture.
  static AdRect ButtonRect();
  AdRect pictureRect() const;

 private:
  struct Slot;
  struct Playback;

  Slot* Find(std::string_view placement) const;
  void Fetch(const std::shared_ptr<Slot>& slot);
  void Resolved(const std::shared_ptr<Slot>& slot, const VastResult& result);
  void Downloaded(Slot& slot, const WebResult& result);
  void Probe(const std::filesystem::path& file);
  void SendError(const std::vector<std::string>& addresses, VastError code);
  void Present();
  void End(ShowResult result, const char* event);
  void PressButton();

  World& world_;
  std::filesystem::path dataFolder_;
  std::vector<std::shared_ptr<Slot>> slots_;
  bool initialized_ = false;
  std::unique_ptr<Playback> play_;
  std::vector<std::string> lastTracking_;
};

// The network run_game installs when an ad server is set.
std::unique_ptr<VideoAdNetwork> MakeVastVideoAds(World& world, std::filesystem::path dataFolder);

}  // namespace engine
