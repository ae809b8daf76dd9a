// The device used when there is nothing to hear: no output, but every voice keeps time so
// game code that waits for a sound to end behaves as it would with speakers.
#include <algorithm>
#include <cmath>
#include <map>

#include "platform/audio.h"

namespace engine {
namespace {

// Voices and streams are plain records that just Advance moves on in time. Their ids come from one
// rising counter, so an id is not given out again and a call with a destroyed one finds nothing
// and does nothing.
class SilentAudioDevice final : public AudioDevice {
 public:
  int CreateVoice() override {
    const int id = nextVoice_++;
    voices_[id] = {};
    return id;
  }

  void DestroyVoice(int voice) override { voices_.erase(voice); }

  void Play(int voice, const ClipRef& clip, bool loop) override {
    Voice* v = Find(voice);
    if (v == nullptr) return;
    // A null clip counts as one of zero length.
    v->length = clip ? clip->length() : 0.0;
    v->loop = loop;
    v->position = 0;
    v->paused = false;
    // An empty clip has nothing to play, looping or not.
    v->playing = v->length > 0;
  }

  void Stop(int voice) override {
    if (Voice* v = Find(voice)) {
      v->playing = false;
      v->paused = false;
    }
  }

  void Pause(int voice) override {
    // Pausing keeps the position, so Resume goes on from there; a voice that is not playing is
    // left alone.
    if (Voice* v = Find(voice); v != nullptr && v->playing) v->paused = true;
  }

  void Resume(int voice) override {
    if (Voice* v = Find(voice)) v->paused = false;
  }

  // False for a paused voice even though its sound has not ended. The device-wide pause is not
  // looked at, so a voice halted by it still counts as playing.
  bool IsPlaying(int voice) const override {
    auto it = voices_.find(voice);
    return it != voices_.end() && it->second.playing && !it->second.paused;
  }

  void SetLoop(int voice, bool loop) override {
    if (Voice* v = Find(voice)) v->loop = loop;
  }

  void SetGain(int, float) override {}
  void SetSpatial(int, float, Vec3, float, float) override {}
  void SetListener(Vec3, Quat) override {}
  void SetPaused(bool paused) override { paused_ = paused; }

  void Advance(double seconds) override {
    // Written as a negation so that NaN is turned away too.
    if (!(seconds > 0)) return;
    // Streams drain before the pause check, so they run down even while the voices stand still.
    for (auto& [id, queued] : streams_) {
      // A tenth of a second takes off 4410 frames; the floor keeps a starved queue from going into
      // debt.
      queued = std::max(0.0, queued - seconds * kStreamRate);
    }
    if (paused_) return;
    for (auto& [id, v] : voices_) {
      if (!v.playing || v.paused) continue;
      v.position += seconds;
      if (v.position < v.length) continue;
      if (v.loop) {
        // The overrun is kept so that loops stay in time: a 2-second clip at 1.9 advanced by 0.5
        // lands at 0.4. The length is above zero here, since Play does not start an empty clip.
        v.position = std::fmod(v.position, v.length);
      } else {
        v.playing = false;
      }
    }
  }

  bool isSilent() const override { return true; }

  int streamRate() const override { return kStreamRate; }
  int CreateStream(int channels) override {
    // Mono or stereo only; -1 is no valid stream, and the other calls ignore it.
    if (channels != 1 && channels != 2) return -1;
    const int id = nextVoice_++;
    streams_[id] = 0;
    return id;
  }
  void DestroyStream(int stream) override { streams_.erase(stream); }
  void QueueStream(int stream, const float*, size_t frames) override {
    if (auto it = streams_.find(stream); it != streams_.end()) {
      it->second += static_cast<double>(frames);
    }
  }
  double StreamQueued(int stream) const override {
    auto it = streams_.find(stream);
    // Frames become seconds: 22050 queued frames are 0.5.
    return it == streams_.end() ? 0.0 : it->second / kStreamRate;
  }

 private:
  static constexpr int kStreamRate = 44100;

  struct Voice {
    double length = 0;
    double position = 0;
    bool loop = false;
    bool playing = false;
    bool paused = false;
  };

  Voice* Find(int voice) {
    auto it = voices_.find(voice);
    return it == voices_.end() ? nullptr : &it->second;
  }

  std::map<int, Voice> voices_;
  std::map<int, double> streams_;  // sample frames queued and not yet played
  int nextVoice_ = 1;
  bool paused_ = false;
};

}  // namespace

std::unique_ptr<AudioDevice> MakeSilentAudioDevice() {
  return std::make_unique<SilentAudioDevice>();
}

}  // namespace engine
