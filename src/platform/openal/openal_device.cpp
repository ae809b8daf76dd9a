#include "platform/openal/openal_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>

#if defined(__linux__) && !defined(__ANDROID__)
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <string>

#include "platform/openal/clip_file.h"

namespace engine {
namespace {

constexpr int kChannels = 2;
constexpr ALCsizei kRenderChunk = 4096;  // frames per alcRenderSamplesSOFT call
constexpr double kDefaultMixedLimit = 10;
// A streamed clip is read in pieces of this many frames and kept this far ahead of what plays,
// enough to ride out a slow frame or a scene load.
constexpr size_t kFeedPiece = 8192;
constexpr double kFeedAheadSeconds = 2;

// The engine's axes are x right, y up, z forward; OpenAL's are x right, y up, z backward.
// Mirroring z keeps the listener's right on the same side in both.
void ToAl(Vec3 v, ALfloat out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

#if defined(__linux__) && !defined(__ANDROID__)
// ALSA prints a dozen lines of its own when there is no sound card; the game says it once.
void IgnoreAlsa(const char*, int, const char*, int, const char*, ...) {}

// Silences ALSA's error printer while a device opens (the same library OpenAL loads, so the
// handler is the one it uses), then gives ALSA its own printer back.
class QuietAlsa {
 public:
  QuietAlsa() {
    library_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library_ != nullptr)
      set_ = reinterpret_cast<SetHandler>(dlsym(library_, "snd_lib_error_set_handler"));
    if (set_ != nullptr) set_(&IgnoreAlsa);
  }
  ~QuietAlsa() {
    if (set_ != nullptr) set_(nullptr);
    if (library_ != nullptr) dlclose(library_);
  }
  QuietAlsa(const QuietAlsa&) = delete;
  QuietAlsa& operator=(const QuietAlsa&) = delete;

 private:
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  void* library_ = nullptr;
  SetHandler set_ = nullptr;
};
#else
struct QuietAlsa {};
#endif

}  // namespace

struct OpenAlDevice::State {
  // Buffers in a source's queue, with their frames, and those played and taken back.
  struct BufferQueue {
    std::deque<std::pair<ALuint, size_t>> queued;
    std::vector<ALuint> spare;
  };
  // A streamed clip being read into its voice's queue.
  struct Feed {
    SNDFILE* file = nullptr;
    size_t fileChannels = 1;
    bool loop = false;
    bool ended = false;  // the last piece is queued: no loop, or nothing more to read
    BufferQueue queue;
    std::vector<float> piece;
    std::vector<ALshort> pcm;
  };
  struct Voice {
    ALuint source = 0;
    ClipRef clip;
    bool active = false;         // started and not stopped; it may have run to its end since
    bool paused = false;         // by Pause, not by the global pause
    std::unique_ptr<Feed> feed;  // while a streamed clip is on the voice
  };
  struct Buffer {
    ClipRef clip;  // keeps the key's clip alive while its buffer exists
    ALuint buffer = 0;
  };
  struct Stream {
    ALuint source = 0;
    int channels = 2;
    BufferQueue queue;
  };

  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  int rate = 0;
  bool floatBuffers = false;

  LPALCRENDERSAMPLESSOFT render = nullptr;
  bool floatOutput = true;
  std::vector<float> scratch;
  std::vector<ALshort> scratchShort;
  double pendingFrames = 0;
  uint64_t totalFrames = 0;
  std::vector<float> mixed;
  size_t mixedLimitFrames = 0;
  SNDFILE* outFile = nullptr;

  std::map<int, Voice> voices;
  int nextVoice = 1;
  std::map<const AudioClip*, Buffer> buffers;
  std::map<int, Stream> streams;
  bool globalPaused = false;
  bool warnedVoiceLimit = false;

  // Each device has its own context; the current one is process-wide.
  void MakeCurrent() const {
    if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
  }

  Voice* Find(int voice) {
    auto it = voices.find(voice);
    return it == voices.end() ? nullptr : &it->second;
  }

  ALint StateOf(const Voice& v) const {
    ALint state = AL_INITIAL;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    return state;
  }

  bool IsPlaying(const Voice& v) const {
    // A voice held by the global pause still counts as playing: it goes on when the pause ends.
    // A stream that ran dry before its end is only waiting for its next piece.
    if (!v.active || v.paused) return false;
    return StateOf(v) != AL_STOPPED || (v.feed && !v.feed->ended);
  }

  ALuint BufferFor(const ClipRef& clip);
  // Makes the clip's buffer from its interleaved samples; 0 when OpenAL cannot take them.
  ALuint Upload(const ClipRef& clip, const std::vector<ALshort>& samples);
  void Mix(ALCsizei count);
  // Takes played buffers off a source's queue for reuse.
  static void Reclaim(ALuint source, BufferQueue& queue);
  // Appends one buffer of `frames` sample frames to a source's queue.
  static bool Enqueue(ALuint source, BufferQueue& queue, ALenum format, const void* data,
                      size_t bytes, size_t frames, int rate);
  // Sample frames queued on a source and not played yet.
  static size_t Pending(ALuint source, const BufferQueue& queue);
  static void FreeQueue(BufferQueue& queue);
  void FreeStream(Stream& stream) const;
  // Takes a voice's clip and queue off its source and closes its file.
  static void Detach(Voice& v);
  // Starts reading a streamed clip onto the voice; false after an error-log line.
  bool StartFeed(Voice& v, bool loop);
  // Tops up a streamed voice's queue, and starts it again if it ran dry.
  void Refill(Voice& v);
  void RefillAll() {
    for (auto& [id, v] : voices) {
      if (v.feed) Refill(v);
    }
  }
};

void OpenAlDevice::State::Reclaim(ALuint source, BufferQueue& queue) {
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0 && !queue.queued.empty()) {
    ALuint buffer = queue.queued.front().first;
    alSourceUnqueueBuffers(source, 1, &buffer);
    queue.queued.pop_front();
    queue.spare.push_back(buffer);
  }
}

bool OpenAlDevice::State::Enqueue(ALuint source, BufferQueue& queue, ALenum format,
                                  const void* data, size_t bytes, size_t frames, int rate) {
  if (bytes > static_cast<size_t>(std::numeric_limits<ALsizei>::max())) return false;
  ALuint buffer = 0;
  alGetError();
  if (!queue.spare.empty()) {
    buffer = queue.spare.back();
    queue.spare.pop_back();
  } else {
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return false;
  }
  alBufferData(buffer, format, data, static_cast<ALsizei>(bytes), rate);
  alSourceQueueBuffers(source, 1, &buffer);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    return false;
  }
  queue.queued.emplace_back(buffer, frames);
  return true;
}

size_t OpenAlDevice::State::Pending(ALuint source, const BufferQueue& queue) {
  ALint state = AL_INITIAL;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  if (state == AL_STOPPED) return 0;
  size_t total = 0;
  for (const auto& [buffer, frames] : queue.queued) total += frames;
  // The offset of a queued source counts from the first buffer still in its queue.
  ALint offset = 0;
  if (state != AL_INITIAL) alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
  return total - std::min(total, static_cast<size_t>(std::max(offset, 0)));
}

void OpenAlDevice::State::FreeQueue(BufferQueue& queue) {
  for (const auto& [buffer, frames] : queue.queued) alDeleteBuffers(1, &buffer);
  if (!queue.spare.empty()) {
    alDeleteBuffers(static_cast<ALsizei>(queue.spare.size()), queue.spare.data());
  }
  queue.queued.clear();
  queue.spare.clear();
}

void OpenAlDevice::State::FreeStream(Stream& stream) const {
  MakeCurrent();
  alSourceStop(stream.source);
  alSourcei(stream.source, AL_BUFFER, 0);
  alDeleteSources(1, &stream.source);
  FreeQueue(stream.queue);
}

void OpenAlDevice::State::Detach(Voice& v) {
  alSourceStop(v.source);
  // On a stopped source this also takes every queued buffer off it.
  alSourcei(v.source, AL_BUFFER, 0);
  if (v.feed) {
    FreeQueue(v.feed->queue);
    if (v.feed->file != nullptr) sf_close(v.feed->file);
    v.feed.reset();
  }
}

bool OpenAlDevice::State::StartFeed(Voice& v, bool loop) {
  const AudioClip& clip = *v.clip;
  SF_INFO info{};
  SNDFILE* file = sf_open(clip.file.c_str(), SFM_READ, &info);
  if (file == nullptr || info.channels < 1) {
    Log::Error("Audio", "cannot stream sound " + clip.file.string() + ": " + sf_strerror(file));
    if (file != nullptr) sf_close(file);
    return false;
  }
  auto feed = std::make_unique<Feed>();
  feed->file = file;
  feed->fileChannels = static_cast<size_t>(info.channels);
  feed->loop = loop;
  v.feed = std::move(feed);
  Refill(v);
  return true;
}

void OpenAlDevice::State::Refill(Voice& v) {
  Feed& feed = *v.feed;
  Reclaim(v.source, feed.queue);
  const int clipRate = v.clip->sampleRate;
  const auto ahead = static_cast<size_t>(kFeedAheadSeconds * clipRate);
  // OpenAL plays mono and stereo; anything wider is folded down to mono, as for clips.
  const size_t inChannels = feed.fileChannels;
  const size_t outChannels = inChannels == 2 ? 2 : 1;
  size_t pending = Pending(v.source, feed.queue);
  bool rewound = false;
  while (!feed.ended && pending < ahead) {
    feed.piece.resize(kFeedPiece * inChannels);
    const sf_count_t got =
        sf_readf_float(feed.file, feed.piece.data(), static_cast<sf_count_t>(kFeedPiece));
    if (got <= 0) {
      // A file that gives nothing straight after a rewind has nothing to loop.
      if (feed.loop && !rewound && sf_seek(feed.file, 0, SEEK_SET) == 0) {
        rewound = true;
        continue;
      }
      feed.ended = true;
      break;
    }
    rewound = false;
    const auto frames = static_cast<size_t>(got);
    const float* data = feed.piece.data();
    if (inChannels > 2) {
      for (size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (size_t c = 0; c < inChannels; ++c) sum += feed.piece[f * inChannels + c];
        feed.piece[f] = sum / static_cast<float>(inChannels);
      }
    }
    const size_t count = frames * outChannels;
    // The same 16-bit samples a decoded clip keeps.
    feed.pcm.resize(count);
    for (size_t i = 0; i < count; ++i) feed.pcm[i] = PcmSample(data[i]);
    if (!Enqueue(v.source, feed.queue, outChannels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                 feed.pcm.data(), count * sizeof(ALshort), frames, clipRate)) {
      Log::Error("Audio", "OpenAL cannot take more of the sound " + v.clip->path);
      feed.ended = true;
      break;
    }
    pending += frames;
  }
  // Ran dry before its end (a long stall): it goes on from where the queue starts now.
  if (v.active && !v.paused && !globalPaused && StateOf(v) == AL_STOPPED &&
      !feed.queue.queued.empty()) {
    alSourcePlay(v.source);
  }
}

ALuint OpenAlDevice::State::BufferFor(const ClipRef& clip) {
  if (!clip || (clip->samples.empty() && clip->file.empty()) || clip->channels < 1) return 0;
  if (auto it = buffers.find(clip.get()); it != buffers.end()) return it->second.buffer;
  if (!clip->samples.empty()) return Upload(clip, clip->samples);

  // A clip this device was not prepared for is read now, into OpenAL's buffer alone.
  std::vector<ALshort> read;
  ClipFileInfo info;
  if (const std::string error = ReadClipFile(clip->file, info, &read); !error.empty()) {
    Log::Error("Audio", "cannot load sound " + clip->file.string() + ": " + error);
    buffers.emplace(clip.get(), Buffer{clip, 0});
    return 0;
  }
  return Upload(clip, read);
}

ALuint OpenAlDevice::State::Upload(const ClipRef& clip, const std::vector<ALshort>& samples) {
  const size_t channels = static_cast<size_t>(clip->channels);
  // OpenAL plays mono and stereo; anything wider is folded down to mono.
  const size_t frameCount = samples.size() / channels;
  const bool stereo = channels == 2;
  std::vector<ALshort> folded;
  const ALshort* data = samples.data();
  size_t count = samples.size();
  if (channels > 2) {
    folded.resize(frameCount);
    for (size_t f = 0; f < frameCount; ++f) {
      int sum = 0;
      for (size_t c = 0; c < channels; ++c) sum += samples[f * channels + c];
      folded[f] = static_cast<ALshort>(sum / static_cast<int>(channels));
    }
    data = folded.data();
    count = folded.size();
  }

  ALuint buffer = 0;
  alGetError();
  alGenBuffers(1, &buffer);
  bool ok = alGetError() == AL_NO_ERROR;
  if (ok && count * sizeof(ALshort) > static_cast<size_t>(std::numeric_limits<ALsizei>::max())) {
    ok = false;
  }
  if (ok) {
    alBufferData(buffer, stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, data,
                 static_cast<ALsizei>(count * sizeof(ALshort)), clip->sampleRate);
    ok = alGetError() == AL_NO_ERROR;
  }
  if (!ok) {
    Log::Error("Audio", "OpenAL cannot take the sound " + clip->path);
    if (buffer != 0) alDeleteBuffers(1, &buffer);
    buffer = 0;
  }
  // A failed upload is remembered too, so it is reported once.
  buffers.emplace(clip.get(), Buffer{clip, buffer});
  return buffer;
}

void OpenAlDevice::State::Mix(ALCsizei count) {
  const size_t floats = static_cast<size_t>(count) * kChannels;
  scratch.resize(floats);
  if (floatOutput) {
    render(device, scratch.data(), count);
  } else {
    scratchShort.resize(floats);
    render(device, scratchShort.data(), count);
    for (size_t i = 0; i < floats; ++i) scratch[i] = static_cast<float>(scratchShort[i]) / 32768.0f;
  }
  totalFrames += static_cast<uint64_t>(count);
  if (outFile != nullptr) sf_writef_float(outFile, scratch.data(), count);
  if (mixedLimitFrames == 0) return;
  mixed.insert(mixed.end(), scratch.begin(), scratch.end());
  // Trimmed in large steps so a long run does not shift the buffer every frame.
  const size_t limit = mixedLimitFrames * kChannels;
  if (mixed.size() > 2 * limit) {
    mixed.erase(mixed.begin(), mixed.end() - static_cast<std::ptrdiff_t>(limit));
  }
}

// ---------------------------------------------------------------- opening

OpenAlDevice::OpenAlDevice(std::unique_ptr<State> state) : s_(std::move(state)) {
  s_->MakeCurrent();
  // Full level inside the minimum distance, falling off with distance, and no quieter than
  // at the maximum distance.
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  s_->floatBuffers = alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE;
  SetMixedLimit(kDefaultMixedLimit);
}

OpenAlDevice::~OpenAlDevice() {
  CloseOutputFile();
  s_->MakeCurrent();
  for (auto& [id, v] : s_->voices) {
    State::Detach(v);
    alDeleteSources(1, &v.source);
  }
  for (auto& [id, stream] : s_->streams) s_->FreeStream(stream);
  for (auto& [clip, b] : s_->buffers) {
    if (b.buffer != 0) alDeleteBuffers(1, &b.buffer);
  }
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(s_->context);
  alcCloseDevice(s_->device);
}

std::unique_ptr<OpenAlDevice> OpenAlDevice::OpenDefaultOutput() {
  // OpenAL Soft's own log stays off unless someone asks for it.
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  ALCdevice* device = nullptr;
  {
    const QuietAlsa quiet;
    device = alcOpenDevice(nullptr);
  }
  if (device == nullptr) {
    Log::Error("Audio", "OpenAL cannot open the default playback device; no sound");
    return nullptr;
  }
  const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
  ALCcontext* context = alcCreateContext(device, attributes);
  if (context == nullptr) {
    Log::Error("Audio", "OpenAL cannot start mixing on the default playback device; no sound");
    alcCloseDevice(device);
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->device = device;
  state->context = context;
  ALCint rate = 0;
  alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
  state->rate = rate;
  return std::unique_ptr<OpenAlDevice>(new OpenAlDevice(std::move(state)));
}

std::unique_ptr<OpenAlDevice> OpenAlDevice::OpenLoopback(int sampleRate) {
  if (sampleRate < 8000 || sampleRate > 192000) {
    Log::Error("Audio", "no loopback mixing at " + std::to_string(sampleRate) +
                            " Hz: the rate must be 8000 to 192000");
    return nullptr;
  }
  if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
    Log::Error("Audio", "this OpenAL has no loopback device (ALC_SOFT_loopback)");
    return nullptr;
  }
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
      alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  auto render =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  ALCdevice* device =
      open != nullptr && supported != nullptr && render != nullptr ? open(nullptr) : nullptr;
  if (device == nullptr) {
    Log::Error("Audio", "OpenAL cannot open a loopback device");
    return nullptr;
  }
  ALCenum type = ALC_FLOAT_SOFT;
  if (supported(device, sampleRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT) != ALC_TRUE) {
    type = ALC_SHORT_SOFT;
    if (supported(device, sampleRate, ALC_STEREO_SOFT, ALC_SHORT_SOFT) != ALC_TRUE) {
      Log::Error("Audio", "OpenAL cannot mix stereo at " + std::to_string(sampleRate) + " Hz");
      alcCloseDevice(device);
      return nullptr;
    }
  }
  std::vector<ALCint> attributes = {
      ALC_FREQUENCY,        sampleRate, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
      ALC_FORMAT_TYPE_SOFT, type,       ALC_MAX_AUXILIARY_SENDS,  0};
  // Plain stereo panning and no limiter: what is mixed is the sum of the voices, so a recording
  // or a test hears exactly the gains it set.
  if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF") == ALC_TRUE) {
    attributes.insert(attributes.end(), {ALC_HRTF_SOFT, ALC_FALSE});
  }
  if (type == ALC_FLOAT_SOFT && alcIsExtensionPresent(device, "ALC_SOFT_output_limiter")) {
    attributes.insert(attributes.end(), {ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE});
  }
  attributes.push_back(0);
  ALCcontext* context = alcCreateContext(device, attributes.data());
  if (context == nullptr) {
    Log::Error("Audio",
               "OpenAL cannot start loopback mixing at " + std::to_string(sampleRate) + " Hz");
    alcCloseDevice(device);
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->device = device;
  state->context = context;
  state->loopback = true;
  state->rate = sampleRate;
  state->render = render;
  state->floatOutput = type == ALC_FLOAT_SOFT;
  return std::unique_ptr<OpenAlDevice>(new OpenAlDevice(std::move(state)));
}

bool OpenAlDevice::isLoopback() const {
  return s_->loopback;
}
int OpenAlDevice::sampleRate() const {
  return s_->rate;
}
int OpenAlDevice::auxiliarySends() const {
  ALCint sends = -1;
  alcGetIntegerv(s_->device, ALC_MAX_AUXILIARY_SENDS, 1, &sends);
  return sends;
}

// ---------------------------------------------------------------- voices

int OpenAlDevice::CreateVoice() {
  s_->MakeCurrent();
  ALuint source = 0;
  alGetError();
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) {
    if (!s_->warnedVoiceLimit) {
      Log::Error("Audio", "OpenAL has no more voices; further sounds stay silent");
      s_->warnedVoiceLimit = true;
    }
    return -1;
  }
  const int id = s_->nextVoice++;
  s_->voices[id] = State::Voice{source, nullptr, false, false, nullptr};
  // Flat until told otherwise.
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  return id;
}

void OpenAlDevice::DestroyVoice(int voice) {
  auto it = s_->voices.find(voice);
  if (it == s_->voices.end()) return;
  s_->MakeCurrent();
  State::Detach(it->second);
  alDeleteSources(1, &it->second.source);
  s_->voices.erase(it);
}

void OpenAlDevice::Prepare(const ClipRef& clip, const std::vector<int16_t>& samples) {
  if (!clip || clip->streamed() || clip->channels < 1 || samples.empty()) return;
  if (s_->buffers.contains(clip.get())) return;
  s_->MakeCurrent();
  s_->Upload(clip, samples);
}

void OpenAlDevice::Play(int voice, const ClipRef& clip, bool loop) {
  State::Voice* v = s_->Find(voice);
  if (v == nullptr) return;
  s_->MakeCurrent();
  State::Detach(*v);
  v->clip = clip;
  v->paused = false;
  if (clip && clip->streamed()) {
    // A queue loops by being fed again from the start, not by the source.
    alSourcei(v->source, AL_LOOPING, AL_FALSE);
    v->active = s_->StartFeed(*v, loop) && !v->feed->queue.queued.empty();
  } else {
    const ALuint buffer = s_->BufferFor(clip);
    alSourcei(v->source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    v->active = buffer != 0;  // an empty clip has nothing to play
  }
  if (!v->active) return;
  if (s_->globalPaused) {
    alSourceRewind(v->source);  // waits at the start until the pause ends
  } else {
    alSourcePlay(v->source);
  }
}

void OpenAlDevice::Stop(int voice) {
  State::Voice* v = s_->Find(voice);
  if (v == nullptr) return;
  s_->MakeCurrent();
  if (v->feed) {
    State::Detach(*v);  // lets the file go
  } else {
    alSourceStop(v->source);
  }
  v->active = false;
  v->paused = false;
}

void OpenAlDevice::Pause(int voice) {
  State::Voice* v = s_->Find(voice);
  if (v == nullptr) return;
  s_->MakeCurrent();
  if (!s_->IsPlaying(*v)) return;
  if (s_->StateOf(*v) == AL_PLAYING) alSourcePause(v->source);
  v->paused = true;
}

void OpenAlDevice::Resume(int voice) {
  State::Voice* v = s_->Find(voice);
  if (v == nullptr || !v->paused) return;
  v->paused = false;
  s_->MakeCurrent();
  if (v->active && !s_->globalPaused && s_->StateOf(*v) != AL_STOPPED) alSourcePlay(v->source);
}

bool OpenAlDevice::IsPlaying(int voice) const {
  auto it = s_->voices.find(voice);
  if (it == s_->voices.end()) return false;
  s_->MakeCurrent();
  return s_->IsPlaying(it->second);
}

void OpenAlDevice::SetLoop(int voice, bool loop) {
  State::Voice* v = s_->Find(voice);
  if (v == nullptr) return;
  s_->MakeCurrent();
  if (!v->feed) {
    alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    return;
  }
  // What is queued already plays out; a loop asked for before the end still comes round.
  State::Feed& feed = *v->feed;
  feed.loop = loop;
  if (loop && feed.ended && s_->StateOf(*v) != AL_STOPPED) {
    feed.ended = false;
    s_->Refill(*v);
  }
}

void OpenAlDevice::SetGain(int voice, float gain) {
  if (State::Voice* v = s_->Find(voice)) {
    s_->MakeCurrent();
    alSourcef(v->source, AL_GAIN, gain >= 0 ? std::min(gain, 1.0f) : 0.0f);
  }
}

void OpenAlDevice::SetSpatial(int voice, float blend, Vec3 position, float minDistance,
                              float maxDistance) {
  State::Voice* v = s_->Find(voice);
  if (v == nullptr) return;
  s_->MakeCurrent();
  // OpenAL has no partial blend: any amount of it places the sound in the world.
  if (!(blend > 0)) {
    alSourcei(v->source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(v->source, AL_POSITION, 0, 0, 0);
    return;
  }
  ALfloat p[3];
  ToAl(position, p);
  const float reference = std::max(minDistance, 0.001f);
  alSourcei(v->source, AL_SOURCE_RELATIVE, AL_FALSE);
  alSourcefv(v->source, AL_POSITION, p);
  alSourcef(v->source, AL_REFERENCE_DISTANCE, reference);
  alSourcef(v->source, AL_MAX_DISTANCE, std::max(maxDistance, reference));
  alSourcef(v->source, AL_ROLLOFF_FACTOR, 1);
}

void OpenAlDevice::SetListener(Vec3 position, Quat rotation) {
  s_->MakeCurrent();
  ALfloat p[3];
  ToAl(position, p);
  ALfloat orientation[6];
  ToAl(rotation * Vec3(0, 0, 1), orientation);      // "at": where the listener faces
  ToAl(rotation * Vec3(0, 1, 0), orientation + 3);  // "up"
  alListenerfv(AL_POSITION, p);
  alListenerfv(AL_ORIENTATION, orientation);
}

void OpenAlDevice::SetPaused(bool paused) {
  if (paused == s_->globalPaused) return;
  s_->globalPaused = paused;
  s_->MakeCurrent();
  std::vector<ALuint> sources;
  for (auto& [id, v] : s_->voices) {
    const ALint state = s_->StateOf(v);
    if (paused) {
      if (state == AL_PLAYING) sources.push_back(v.source);
    } else if (v.active && !v.paused && (state == AL_PAUSED || state == AL_INITIAL)) {
      // Held by the pause, or started while it lasted.
      sources.push_back(v.source);
    }
  }
  if (sources.empty()) return;
  const auto n = static_cast<ALsizei>(sources.size());
  if (paused) {
    alSourcePausev(n, sources.data());
  } else {
    alSourcePlayv(n, sources.data());  // together, so nothing drifts apart
  }
}

void OpenAlDevice::Advance(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return;
  s_->MakeCurrent();
  // A real output mixes on its own clock; its streamed voices only need topping up.
  s_->RefillAll();
  if (!s_->loopback) return;
  s_->pendingFrames += seconds * s_->rate;
  // The remainder carries over, so frames of 1/60 s at 44.1 kHz never drift; the tolerance
  // absorbs rounding in seconds * rate.
  const double whole = std::floor(s_->pendingFrames + 1e-6);
  s_->pendingFrames -= whole;
  auto left = static_cast<uint64_t>(whole);
  while (left > 0) {
    const auto count = static_cast<ALCsizei>(std::min<uint64_t>(left, kRenderChunk));
    s_->RefillAll();
    s_->Mix(count);
    left -= static_cast<uint64_t>(count);
  }
}

// ---------------------------------------------------------------- streams

int OpenAlDevice::CreateStream(int channels) {
  if (channels != 1 && channels != 2) return -1;
  s_->MakeCurrent();
  ALuint source = 0;
  alGetError();
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) {
    Log::Error("Audio", "OpenAL has no voice left for a stream");
    return -1;
  }
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source, AL_POSITION, 0, 0, 0);
  alSourcef(source, AL_GAIN, 1);
  const int id = s_->nextVoice++;
  s_->streams[id] = State::Stream{source, channels, {}};
  return id;
}

void OpenAlDevice::DestroyStream(int stream) {
  auto it = s_->streams.find(stream);
  if (it == s_->streams.end()) return;
  s_->FreeStream(it->second);
  s_->streams.erase(it);
}

void OpenAlDevice::QueueStream(int stream, const float* samples, size_t frames) {
  auto it = s_->streams.find(stream);
  if (it == s_->streams.end() || samples == nullptr || frames == 0) return;
  State::Stream& st = it->second;
  s_->MakeCurrent();
  // A source that ran dry counts every buffer as played; it must let them go before it plays
  // again, or it would start over from the first.
  State::Reclaim(st.source, st.queue);
  const size_t count = frames * static_cast<size_t>(st.channels);
  const bool stereo = st.channels == 2;
  bool queued = false;
  if (s_->floatBuffers) {
    queued = State::Enqueue(st.source, st.queue,
                            stereo ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32, samples,
                            count * sizeof(float), frames, s_->rate);
  } else {
    std::vector<ALshort> pcm(count);
    for (size_t i = 0; i < count; ++i) pcm[i] = PcmSample(samples[i]);
    queued = State::Enqueue(st.source, st.queue, stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                            pcm.data(), count * sizeof(ALshort), frames, s_->rate);
  }
  if (!queued) return;
  ALint state = AL_INITIAL;
  alGetSourcei(st.source, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) alSourcePlay(st.source);
}

double OpenAlDevice::StreamQueued(int stream) const {
  auto it = s_->streams.find(stream);
  if (it == s_->streams.end() || s_->rate <= 0) return 0;
  s_->MakeCurrent();
  return static_cast<double>(State::Pending(it->second.source, it->second.queue)) / s_->rate;
}

// ---------------------------------------------------------------- what was mixed

uint64_t OpenAlDevice::frames() const {
  return s_->totalFrames;
}

const std::vector<float>& OpenAlDevice::mixed() const {
  return s_->mixed;
}

void OpenAlDevice::SetMixedLimit(double seconds) {
  const double frames = std::isfinite(seconds) && seconds > 0 ? seconds * s_->rate : 0;
  s_->mixedLimitFrames = static_cast<size_t>(std::llround(frames));
  if (s_->mixedLimitFrames == 0) {
    s_->mixed.clear();
    s_->mixed.shrink_to_fit();
  } else if (s_->mixed.size() > s_->mixedLimitFrames * kChannels) {
    const size_t keep = s_->mixedLimitFrames * kChannels;
    s_->mixed.erase(s_->mixed.begin(), s_->mixed.end() - static_cast<std::ptrdiff_t>(keep));
  }
}

Loudness OpenAlDevice::Rms(double seconds) const {
  const auto& m = s_->mixed;
  const double wanted = std::isfinite(seconds) && seconds > 0 ? seconds * s_->rate : 0;
  const size_t n = std::min(static_cast<size_t>(std::llround(wanted)), m.size() / kChannels);
  if (n == 0) return {};
  double left = 0;
  double right = 0;
  for (size_t i = m.size() - n * kChannels; i < m.size(); i += kChannels) {
    left += static_cast<double>(m[i]) * m[i];
    right += static_cast<double>(m[i + 1]) * m[i + 1];
  }
  return {static_cast<float>(std::sqrt(left / static_cast<double>(n))),
          static_cast<float>(std::sqrt(right / static_cast<double>(n)))};
}

bool OpenAlDevice::SetOutputFile(const std::filesystem::path& path) {
  CloseOutputFile();
  if (!s_->loopback) {
    Log::Error("Audio", "only a loopback device can write its sound to " + path.string());
    return false;
  }
  SF_INFO info{};
  info.samplerate = s_->rate;
  info.channels = kChannels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    Log::Error("Audio", "cannot write sound to " + path.string() + ": " + sf_strerror(nullptr));
    return false;
  }
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // Sizes in the header follow every write, so even a run that dies leaves a playable file.
  sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  s_->outFile = file;
  return true;
}

void OpenAlDevice::CloseOutputFile() {
  if (s_->outFile == nullptr) return;
  sf_close(s_->outFile);
  s_->outFile = nullptr;
}

}  // namespace engine
