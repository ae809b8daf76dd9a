#pragma once
// The audio device on OpenAL Soft: either the machine's default playback device, or a
// loopback device that mixes only when advanced, for headless runs, recordings and tests.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/audio.h"

namespace engine {

// Root-mean-square level per output channel, 0 for silence; a full-scale sine is about 0.707.
struct Loudness {
  float left = 0;
  float right = 0;
};

class OpenAlDevice final : public AudioDevice {
 public:
  // Both return null, after one error-log line saying why, when the device cannot be had;
  // the caller then plays on MakeSilentAudioDevice().
  static std::unique_ptr<OpenAlDevice> OpenDefaultOutput();
  // Stereo. Mixes exactly as many sample frames as each Advance's seconds hold.
  static std::unique_ptr<OpenAlDevice> OpenLoopback(int sampleRate = 44100);

  ~OpenAlDevice() override;
  OpenAlDevice(const OpenAlDevice&) = delete;
  OpenAlDevice& operator=(const OpenAlDevice&) = delete;

  int CreateVoice() override;
  void DestroyVoice(int voice) override;
  void Prepare(const ClipRef& clip, const std::vector<int16_t>& samples) override;
  void Play(int voice, const ClipRef& clip, bool loop) override;
  void Stop(int voice) override;
  void Pause(int voice) override;
  void Resume(int voice) override;
  bool IsPlaying(int voice) const override;
  void SetLoop(int voice, bool loop) override;
  void SetGain(int voice, float gain) override;
  void SetSpatial(int voice, float blend, Vec3 position, float minDistance,
                  float maxDistance) override;
  void SetListener(Vec3 position, Quat rotation) override;
  void SetPaused(bool paused) override;
  void Advance(double seconds) override;
  bool isSilent() const override { return false; }
  int streamRate() const override { return sampleRate(); }
  int CreateStream(int channels) override;
  void DestroyStream(int stream) override;
  void QueueStream(int stream, const float* samples, size_t frames) override;
  double StreamQueued(int stream) const override;

  bool isLoopback() const;
  int sampleRate() const;
  // Effect sends each voice mixes into: none, as the game plays no effects, and OpenAL keeps
  // room for every send in each of the voices it makes up front.
  int auxiliarySends() const;

  // --- what a loopback device mixed
  // Sample frames mixed since the device opened.
  uint64_t frames() const;
  // The most recent of them, interleaved left/right: at least the last `mixedLimit` seconds
  // (less only when not that much was mixed yet), at most twice that.
  const std::vector<float>& mixed() const;
  void SetMixedLimit(double seconds);  // 10 s unless set; 0 keeps nothing
  // The level of the last `seconds` mixed (of what is kept).
  Loudness Rms(double seconds) const;
  // Streams everything mixed from now on into a 16-bit stereo WAV file, replacing any file
  // there; the header is complete whenever the file is closed: by CloseOutputFile, by another
  // SetOutputFile, or with the device. False, after one error-log line, if it cannot be
  // written.
  bool SetOutputFile(const std::filesystem::path& path);
  void CloseOutputFile();

 private:
  struct State;
  explicit OpenAlDevice(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace engine
