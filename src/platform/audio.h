#pragma once
// Audio as game code sees it: decoded clips shared by everyone who plays them, audio sources
// on objects, and the device that mixes them (a real output, a loopback, or none at all).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace engine {

// A sample in -1..1 as the 16-bit value clips keep.
inline int16_t PcmSample(float value) {
  const float clamped = value > 1.0f ? 1.0f : (value < -1.0f ? -1.0f : value);
  const float scaled = clamped * 32767.0f;
  return static_cast<int16_t>(scaled >= 0 ? scaled + 0.5f : scaled - 0.5f);
}

// Sound, immutable once loaded: interleaved 16-bit samples, or left in its file. A short one
// left in its file lives in the device it was prepared for (or is read whole by a device the
// first time it plays it); a long track (`stream`) is read piece by piece while it plays.
struct AudioClip {
  std::string name;  // file name without folder and extension
  std::string path;  // as asked for, relative to the assets folder
  int sampleRate = 44100;
  int channels = 1;
  std::vector<int16_t> samples;
  std::filesystem::path file;  // set for a clip left in its file, whose `samples` stay empty
  size_t fileFrames = 0;       // its length in sample frames
  bool stream = false;
  bool streamed() const { return stream && !file.empty(); }
  size_t frames() const {
    if (!file.empty()) return fileFrames;
    return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0;
  }
  double length() const {
    return frames() == 0 || sampleRate <= 0 ? 0.0 : static_cast<double>(frames()) / sampleRate;
  }
};

using ClipRef = std::shared_ptr<const AudioClip>;

inline std::string ClipName(const ClipRef& clip) {
  return clip ? clip->name : std::string("(none)");
}

// Loads each clip file once and hands out the same clip after that. A file that is missing or
// cannot be decoded gets one error-log line naming it and a silent clip in its place. A clip
// keeps no samples: a short one is decoded once, at load, into the device given, and sounds
// longer than kStreamSeconds (the music) are streamed from their files as they play.
class ClipLibrary {
 public:
  static constexpr double kStreamSeconds = 10;

  explicit ClipLibrary(std::filesystem::path assetsFolder);
  ClipRef Load(const std::string& path);
  const std::filesystem::path& folder() const { return folder_; }
  // The device clips loaded from now on are prepared for; null for none.
  void SetDevice(AudioDevice* device) { device_ = device; }

 private:
  std::filesystem::path folder_;
  AudioDevice* device_ = nullptr;
  std::map<std::string, ClipRef, std::less<>> clips_;
};

// The mixer behind every audio source of a world; voices are numbered handles. The world
// owns its device (a silent one unless given another before scenes load) and, once a frame
// after rendering, sets the global pause from AppState::audioPaused, puts the listener at
// the main camera and advances playback by the frame's real time.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual int CreateVoice() = 0;
  virtual void DestroyVoice(int voice) = 0;
  // Starts the clip from its beginning.
  virtual void Play(int voice, const ClipRef& clip, bool loop) = 0;
  virtual void Stop(int voice) = 0;
  virtual void Pause(int voice) = 0;
  virtual void Resume(int voice) = 0;
  virtual bool IsPlaying(int voice) const = 0;
  virtual void SetLoop(int voice, bool loop) = 0;
  // Gain already limited to 0..1. Blend 0 is flat; 1 is placed at `position`.
  virtual void SetGain(int voice, float gain) = 0;
  virtual void SetSpatial(int voice, float blend, Vec3 position, float minDistance,
                          float maxDistance) = 0;
  virtual void SetListener(Vec3 position, Quat rotation) = 0;
  // The global audio pause: every voice holds where it is.
  virtual void SetPaused(bool paused) = 0;
  // Advances playback by one frame of real time.
  virtual void Advance(double seconds) = 0;
  virtual bool isSilent() const = 0;  // no output device at all
  // A short clip's samples, decoded at load: a device that keeps its own copy takes them now,
  // so the clip's first play reads no file. A device given a clip it was not prepared for
  // reads the clip's file when it first plays it.
  virtual void Prepare(const ClipRef& /*clip*/, const std::vector<int16_t>& /*samples*/) {}

  // --- streams: sound that arrives while it plays (a video advert's), fed in pieces. A
  // stream plays flat at full gain whenever it has samples queued, and the global pause does
  // not hold it: it belongs to whatever covers the game, not to the game. A device without
  // streams makes none.
  // The rate streams are fed at: the mixer's own, so nothing is resampled twice.
  virtual int streamRate() const { return 44100; }
  // A stream of 1 or 2 interleaved channels; -1 when the device can make none.
  virtual int CreateStream(int /*channels*/) { return -1; }
  virtual void DestroyStream(int /*stream*/) {}
  // Appends `frames` sample frames at streamRate(); a stream that ran dry plays again at once.
  virtual void QueueStream(int /*stream*/, const float* /*samples*/, size_t /*frames*/) {}
  // Seconds queued and not played yet.
  virtual double StreamQueued(int /*stream*/) const { return 0; }
};

// A device that plays nothing but keeps time: voices play for their clip's length.
std::unique_ptr<AudioDevice> MakeSilentAudioDevice();

// Plays a clip on its object. Volume is kept as set; the output applies it limited to 0..1.
class AudioSource final : public Component {
 public:
  ClipRef clip;
  bool loop = false;
  float volume = 1;
  float spatialBlend = 0;
  float minDistance = 1;
  float maxDistance = 500;

  void Play();
  void Stop();
  void Pause();
  void UnPause();
  bool isPlaying() const;
  bool isPaused() const { return paused_; }

 protected:
  void OnDisable() override;
  void OnDestroy() override;
  void LateUpdate() override;

 private:
  AudioDevice& device() const;
  void PushSettings();
  int voice_ = -1;
  bool paused_ = false;
};

}  // namespace engine
