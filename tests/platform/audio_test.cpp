/*
 * Checks the audio engine in layers: voice timing on a silent and a loopback device, the source
 * component over a recording device, the clip library with real files, streamed tracks, and at the
 * end what can be heard in the loopback mix. Nothing waits for real time. Stepping the world's
 * frames or calling Advance moves the device's clock, and the tests then ask whether a voice still
 * plays or measure the recent mix. Where two ways of playing must sound alike, both are mixed and
 * compared sample by sample. Clip files live in a temporary folder made for each test.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/audio.h"
#include "platform/openal/clip_file.h"
#include "platform/openal/openal_device.h"
#include "platform/render.h"
#include "support/frames.h"

using namespace engine;
using testing_support::kFrame;
using testing_support::StepFrames;
using testing_support::StepSeconds;
namespace fs = std::filesystem;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Interleaved samples of a 440 Hz tone, the same value on each channel of a frame. Half a second
// at 22050 Hz in stereo is 11025 frames and so 22050 floats.
std::vector<float> Sine(double seconds, int rate, int channels, float amplitude) {
  const auto frames = static_cast<size_t>(std::llround(seconds * rate));
  std::vector<float> out(frames * static_cast<size_t>(channels));
  for (size_t f = 0; f < frames; ++f) {
    const auto s =
        static_cast<float>(amplitude * std::sin(kTwoPi * 440.0 * static_cast<double>(f) / rate));
    for (int c = 0; c < channels; ++c)
      out[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] = s;
  }
  return out;
}

std::vector<int16_t> Pcm(const std::vector<float>& samples) {
  std::vector<int16_t> out;
  out.reserve(samples.size());
  for (float s : samples) out.push_back(PcmSample(s));
  return out;
}

// The samples are held in memory; no file called sine.wav is written or needed. One second at
// 44100 Hz in mono makes 44100 samples, which the timing tests count as 60 frames of 1/60 second.
ClipRef SineClip(double seconds, float amplitude = 0.5f) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = "sine";
  clip->path = "sine.wav";
  clip->sampleRate = 44100;
  clip->channels = 1;
  clip->samples = Pcm(Sine(seconds, clip->sampleRate, 1, amplitude));
  return clip;
}

void WriteSound(const fs::path& file, int format, int rate, int channels,
                const std::vector<float>& samples) {
  fs::create_directories(file.parent_path());
  // libsndfile needs rate, channels and format filled in before it opens a file for writing.
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* sf = sf_open(file.c_str(), SFM_WRITE, &info);
  ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
  // Counts frames, not floats, hence the division by the channels.
  sf_writef_float(sf, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
  sf_close(sf);
}

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    // The process id keeps test programs running side by side apart, the counter the folders
    // within one of them.
    path_ = fs::temp_directory_path() /
            ("curbside-audio-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // With an error_code nothing is thrown, which a destructor must not do.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

enum class Output { Silent, Loopback };

// The loopback can come back null, so callers have to check.
std::unique_ptr<AudioDevice> Open(Output output) {
  if (output == Output::Silent) return MakeSilentAudioDevice();
  return OpenAlDevice::OpenLoopback();
}

const char* Name(Output output) {
  return output == Output::Silent ? "Silent" : "Loopback";
}

// ---------------------------------------------------------------- voice timing, any device

// A world playing a one-second clip on the given device.
class SpeakerTest : public ::testing::Test {
 protected:
  // Called from SetUp: when the device is missing the ASSERT is a fatal failure, and GoogleTest
  // then skips the test body, so `source` is not used while null.
  void Use(Output output) {
    auto device = Open(output);
    ASSERT_NE(device, nullptr);
    world.SetAudioDevice(std::move(device));
    source = &world.CreateObject("Speaker").AddComponent<AudioSource>();
    source->clip = SineClip(1.0);
  }

  World world;
  AudioSource* source = nullptr;
};

class AudioTimingTest : public SpeakerTest, public ::testing::WithParamInterface<Output> {
 protected:
  void SetUp() override { Use(GetParam()); }
};

TEST_P(AudioTimingTest, ClipPlaysForItsLength) {
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  // The clip lasts 60 frames. Looking at 58 and at 62 leaves two frames either way for the
  // device's own granularity.
  StepFrames(world, 58);
  EXPECT_TRUE(source->isPlaying());
  StepFrames(world, 4);
  EXPECT_FALSE(source->isPlaying());
}

TEST_P(AudioTimingTest, LoopingClipNeverEnds) {
  source->loop = true;
  source->Play();
  StepSeconds(world, 5.5);
  EXPECT_TRUE(source->isPlaying());
}

TEST_P(AudioTimingTest, PlayAgainStartsOver) {
  source->Play();
  StepFrames(world, 40);
  // Restarted at frame 40, the clip runs to frame 100: at 90 it still plays, at 102 it is over.
  source->Play();
  StepFrames(world, 50);  // 90 frames since the first start: longer than the clip
  EXPECT_TRUE(source->isPlaying());
  StepFrames(world, 12);
  EXPECT_FALSE(source->isPlaying());
}

TEST_P(AudioTimingTest, PlayedDuringTheGlobalPauseWaitsForItsEnd) {
  world.app().audioPaused = true;
  StepFrames(world, 1);
  // Started inside the pause, the voice counts as playing but uses up none of its second; the 60
  // frames begin when the pause ends.
  source->Play();
  StepSeconds(world, 2);
  EXPECT_TRUE(source->isPlaying());
  world.app().audioPaused = false;
  StepFrames(world, 58);
  EXPECT_TRUE(source->isPlaying());
  StepFrames(world, 4);
  EXPECT_FALSE(source->isPlaying());
}

INSTANTIATE_TEST_SUITE_P(Devices, AudioTimingTest,
                         ::testing::Values(Output::Silent, Output::Loopback),
                         [](const auto& param) { return std::string(Name(param.param)); });

enum class Hold { SourcePause, GlobalPause };

class AudioHoldTest : public SpeakerTest,
                      public ::testing::WithParamInterface<std::tuple<Output, Hold>> {
 protected:
  void SetUp() override { Use(std::get<0>(GetParam())); }
  Hold hold() const { return std::get<1>(GetParam()); }
  // Hides the two ways of holding a sound from the test: a flag on the application, or calls on
  // the source itself.
  void SetHeld(bool held) {
    if (hold() == Hold::GlobalPause) {
      world.app().audioPaused = held;
    } else if (held) {
      source->Pause();
    } else {
      source->UnPause();
    }
  }
};

TEST_P(AudioHoldTest, HeldVoiceGoesOnFromWhereItStopped) {
  source->Play();
  // 30 of the clip's 60 frames are played before the hold. After it, 24 more make 54, still
  // playing, and another 12 make 66, over. Were the two held seconds counted, the voice would be
  // gone at the first check.
  StepFrames(world, 30);
  SetHeld(true);
  StepSeconds(world, 2);
  // A paused source is not playing; under the global pause it still is, so game code that
  // frees finished sounds keeps it.
  EXPECT_EQ(source->isPlaying(), hold() == Hold::GlobalPause);
  EXPECT_EQ(source->isPaused(), hold() == Hold::SourcePause);
  SetHeld(false);
  StepFrames(world, 24);
  EXPECT_TRUE(source->isPlaying());
  StepFrames(world, 12);
  EXPECT_FALSE(source->isPlaying());
}

INSTANTIATE_TEST_SUITE_P(Devices, AudioHoldTest,
                         ::testing::Combine(::testing::Values(Output::Silent, Output::Loopback),
                                            ::testing::Values(Hold::SourcePause,
                                                              Hold::GlobalPause)),
                         [](const auto& param) {
                           return std::string(Name(std::get<0>(param.param))) +
                                  (std::get<1>(param.param) == Hold::SourcePause ? "SourcePause"
                                                                                 : "GlobalPause");
                         });

// ---------------------------------------------------------------- the source component

// Forwards to the silent device and remembers what each voice was last told.
class RecordingDevice final : public AudioDevice {
 public:
  struct Settings {
    // A gain or blend of -1 lies outside the usual range, so a value that was never pushed cannot
    // pass for a real one.
    float gain = -1;
    bool loop = false;
    float blend = -1;
    Vec3 position{0};
    float minDistance = 0;
    float maxDistance = 0;
  };
  std::set<int> live;
  std::map<int, Settings> settings;

  int CreateVoice() override {
    // The silent device inside does the timing; this class only writes down the voice numbers it
    // gives out.
    const int voice = inner_->CreateVoice();
    live.insert(voice);
    return voice;
  }
  void DestroyVoice(int voice) override {
    // Only `live` forgets the voice; its last settings stay in the map.
    live.erase(voice);
    inner_->DestroyVoice(voice);
  }
  void Play(int voice, const ClipRef& clip, bool loop) override { inner_->Play(voice, clip, loop); }
  void Stop(int voice) override { inner_->Stop(voice); }
  void Pause(int voice) override { inner_->Pause(voice); }
  void Resume(int voice) override { inner_->Resume(voice); }
  bool IsPlaying(int voice) const override { return inner_->IsPlaying(voice); }
  // Recorded, not passed on: the inner device learns about looping from Play alone.
  void SetLoop(int voice, bool loop) override { settings[voice].loop = loop; }
  void SetGain(int voice, float gain) override { settings[voice].gain = gain; }
  void SetSpatial(int voice, float blend, Vec3 position, float minDistance,
                  float maxDistance) override {
    auto& s = settings[voice];
    s.blend = blend;
    s.position = position;
    s.minDistance = minDistance;
    s.maxDistance = maxDistance;
  }
  void SetListener(Vec3, Quat) override {}
  void SetPaused(bool paused) override { inner_->SetPaused(paused); }
  void Advance(double seconds) override { inner_->Advance(seconds); }
  bool isSilent() const override { return true; }

 private:
  std::unique_ptr<AudioDevice> inner_ = MakeSilentAudioDevice();
};

class AudioSourceTest : public ::testing::Test {
 protected:
  AudioSourceTest() {
    auto device = std::make_unique<RecordingDevice>();
    recorder = device.get();
    world.SetAudioDevice(std::move(device));
    rig = &world.CreateObject("Rig");
    // A child of the rig, so tests can switch off or move the parent and see it reach the source.
    speaker = &world.CreateObject("Speaker", rig);
    source = &speaker->AddComponent<AudioSource>();
    source->clip = SineClip(1.0);
  }

  // Needs a voice, so a test must call Play first: with none live there is no first element to
  // read. With several it gives the one with the lowest number.
  RecordingDevice::Settings& Pushed() { return recorder->settings.at(*recorder->live.begin()); }

 public:  // for the cases below
  World world;
  RecordingDevice* recorder = nullptr;
  GameObject* rig = nullptr;
  GameObject* speaker = nullptr;
  AudioSource* source = nullptr;
};

struct DisableCase {
  const char* name;
  std::function<void(AudioSourceTest&, bool on)> set;
};

class AudioSourceDisableTest : public AudioSourceTest,
                               public ::testing::WithParamInterface<DisableCase> {};

TEST_P(AudioSourceDisableTest, TurningOffStopsAndKeepsItQuiet) {
  // Looping, so that nothing but the switch-off can end the sound.
  source->loop = true;
  source->Play();
  StepFrames(world, 2);
  GetParam().set(*this, false);
  EXPECT_FALSE(source->isPlaying());
  // Play on a source that is off must do nothing, not wait for it to come back.
  source->Play();
  EXPECT_FALSE(source->isPlaying());
  GetParam().set(*this, true);
  StepFrames(world, 2);
  EXPECT_FALSE(source->isPlaying());  // coming back does not resume the old sound
  source->Play();
  EXPECT_TRUE(source->isPlaying());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AudioSourceDisableTest,
    ::testing::Values(
        DisableCase{"ComponentDisabled",
                    [](AudioSourceTest& fixture, bool on) { fixture.source->SetEnabled(on); }},
        DisableCase{"ObjectInactive",
                    [](AudioSourceTest& fixture, bool on) { fixture.speaker->SetActive(on); }},
        DisableCase{"ParentInactive",
                    [](AudioSourceTest& fixture, bool on) { fixture.rig->SetActive(on); }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(AudioSourceTest, DestroyingReleasesTheVoice) {
  auto& other = world.CreateObject("Other").AddComponent<AudioSource>();
  other.clip = source->clip;
  source->Play();
  other.Play();
  ASSERT_EQ(recorder->live.size(), 2u);
  // Two ways to lose a source: the component alone, or its whole object. Both must give the voice
  // back by the next frame.
  world.Destroy(*source);
  world.Destroy(other.gameObject());
  StepFrames(world, 1);
  EXPECT_TRUE(recorder->live.empty());
}

TEST_F(AudioSourceTest, WithoutAClipNothingHappens) {
  LogCapture cap;
  source->clip = nullptr;
  source->Play();
  source->Pause();
  source->UnPause();
  StepFrames(world, 2);
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FALSE(source->isPaused());
  // No voice is even created for a source that has nothing to play.
  EXPECT_TRUE(recorder->live.empty());
  EXPECT_EQ(cap.ErrorCount(), 0);
}

TEST_F(AudioSourceTest, SettingsFollowTheSourceEveryFrame) {
  source->spatialBlend = 1;
  source->minDistance = 2;
  source->maxDistance = 50;
  source->Play();
  // Everything from here to the frame is changed after Play, so the device can only know it from
  // the per-frame push. The rig at x 10 and the speaker at 3 under it give 13.
  source->loop = true;
  source->volume = 0.3f;
  speaker->transform().localPosition = Vec3(3, 0, 4);
  rig->transform().localPosition = Vec3(10, 0, 0);
  StepFrames(world, 1);
  const auto& pushed = Pushed();
  EXPECT_FLOAT_EQ(pushed.gain, 0.3f);
  EXPECT_TRUE(pushed.loop);
  EXPECT_FLOAT_EQ(pushed.blend, 1);
  EXPECT_FLOAT_EQ(pushed.minDistance, 2);
  EXPECT_FLOAT_EQ(pushed.maxDistance, 50);
  EXPECT_FLOAT_EQ(pushed.position.x, 13);  // where it is in the world, not under its parent
  EXPECT_FLOAT_EQ(pushed.position.z, 4);
}

class AudioSourceGainTest : public AudioSourceTest,
                            public ::testing::WithParamInterface<std::pair<float, float>> {};

// 2.0 reaches the device as 1 and -0.5 as 0, but the source keeps the number it was given. The
// first check comes before any frame, so Play has to push the gain itself.
TEST_P(AudioSourceGainTest, VolumeReachesTheDeviceLimitedToZeroToOne) {
  const auto [volume, gain] = GetParam();
  source->volume = volume;
  source->Play();
  EXPECT_FLOAT_EQ(Pushed().gain, gain);  // from the first sample on
  StepFrames(world, 1);
  EXPECT_FLOAT_EQ(Pushed().gain, gain);
  EXPECT_FLOAT_EQ(source->volume, volume);  // kept as set
}

INSTANTIATE_TEST_SUITE_P(Volumes, AudioSourceGainTest,
                         ::testing::Values(std::pair{0.4f, 0.4f}, std::pair{2.0f, 1.0f},
                                           std::pair{-0.5f, 0.0f}));

// ---------------------------------------------------------------- the clip library

class ClipLibraryTest : public ::testing::Test {
 protected:
  fs::path assets() const { return temp.path() / "assets"; }
  // Half a second of stereo at 22050 Hz: short enough not to be streamed and unlike the mixer's
  // 44100, so rate and channels are seen to come from the file.
  void WriteTone(const fs::path& file, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    WriteSound(file, format, 22050, 2, Sine(0.5, 22050, 2, 0.5f));
  }

  TempFolder temp;
  LogCapture cap;
  // Built from `temp`, so it has to stay declared below it.
  ClipLibrary library{temp.path() / "assets"};
};

struct FormatCase {
  const char* extension;
  int format;
};

class ClipFormatTest : public ClipLibraryTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ClipFormatTest, DecodesTheWholeFile) {
  const std::string path = std::string("sfx/tone.") + GetParam().extension;
  WriteTone(assets() / path, GetParam().format);
  const ClipRef clip = library.Load(path);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->name, "tone");
  EXPECT_EQ(clip->path, path);
  EXPECT_EQ(clip->sampleRate, 22050);
  EXPECT_EQ(clip->channels, 2);
  EXPECT_NEAR(clip->length(), 0.5, 0.01);
  // What a device reads when it first plays the clip.
  ClipFileInfo info;
  std::vector<int16_t> samples;
  ASSERT_EQ(ReadClipFile(clip->file, info, &samples), "");
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(samples.size(), clip->frames() * 2);
  // A peak near 0.5 shows that the tone itself came through, not just the right number of samples;
  // the margin leaves room for lossy Vorbis.
  int peak = 0;
  for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_NEAR(peak / 32767.0, 0.5, 0.03);
  EXPECT_EQ(cap.ErrorCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, ClipFormatTest,
                         ::testing::Values(FormatCase{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                           FormatCase{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                                           FormatCase{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}),
                         [](const auto& param) { return std::string(param.param.extension); });

TEST_F(ClipLibraryTest, LoadsEachFileOnce) {
  WriteTone(assets() / "sfx/horn.wav");
  const ClipRef first = library.Load("sfx/horn.wav");
  ASSERT_GT(first->frames(), 0u);
  fs::remove(assets() / "sfx/horn.wav");  // a second load would now fail
  // Compares pointers, so the same clip object must come back; "./" in the path has to lead to the
  // same entry.
  EXPECT_EQ(library.Load("sfx/horn.wav"), first);
  EXPECT_EQ(library.Load("sfx/./horn.wav"), first);
  EXPECT_EQ(cap.ErrorCount(), 0);
}

// A short clip keeps no samples once loaded: the device decodes it the first time it plays it.
struct FirstPlayCase {
  const char* name;
  int format;
  int channels;  // three are folded down to mono, as a clip decoded at load was
};

class ClipFirstPlayTest : public ClipLibraryTest,
                          public ::testing::WithParamInterface<FirstPlayCase> {
 protected:
  static constexpr int kRate = 44100;

  static std::unique_ptr<OpenAlDevice> Open() {
    auto out = OpenAlDevice::OpenLoopback(kRate);
    // Two rounds of 40 frames are about 1.3 seconds, so a limit of 5 keeps the whole mix from
    // being trimmed.
    if (out != nullptr) out->SetMixedLimit(5);
    return out;
  }

  // Everything the device mixes while the clip plays twice, from its start each time.
  static std::vector<float> PlayTwice(OpenAlDevice& out, const ClipRef& clip) {
    const int voice = out.CreateVoice();
    for (int round = 0; round < 2; ++round) {
      out.Play(voice, clip, false);
      // 40 frames are 0.67 seconds, longer than the half-second clip, so the first round is over
      // before the second starts.
      for (int i = 0; i < 40; ++i) out.Advance(kFrame);
    }
    return out.mixed();
  }

  // An empty result means there is no loopback device; the caller skips on it.
  static std::vector<float> Mix(const ClipRef& clip) {
    auto out = Open();
    return out != nullptr ? PlayTwice(*out, clip) : std::vector<float>{};
  }

  static void ExpectSameSound(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    size_t differ = 0;
    double loudest = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      loudest = std::max(loudest, static_cast<double>(std::abs(want[i])));
      // Exact comparison on purpose: the same samples through the same steps must mix to identical
      // floats.
      if (got[i] != want[i]) ++differ;
    }
    EXPECT_GT(loudest, 0.1);  // it was heard at all
    EXPECT_EQ(differ, 0u) << "of " << got.size();
  }
};

TEST_P(ClipFirstPlayTest, SoundsExactlyAsTheClipDecodedAtLoad) {
  const FirstPlayCase& c = GetParam();
  // A falling tone, a different level on each channel, so a sample out of place shows.
  const auto frames = static_cast<size_t>(0.5 * kRate);
  std::vector<float> samples(frames * static_cast<size_t>(c.channels));
  for (size_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / kRate;
    for (int ch = 0; ch < c.channels; ++ch) {
      // The pitch falls from 900 to 300 Hz over the half second, and the channels get peaks of
      // 0.3, 0.5 and 0.7.
      samples[f * static_cast<size_t>(c.channels) + static_cast<size_t>(ch)] =
          static_cast<float>((0.3 + 0.2 * ch) * std::sin(kTwoPi * (900 - 600 * t) * t));
    }
  }
  WriteSound(assets() / "voices/line.wav", c.format, kRate, c.channels, samples);
  const ClipRef loaded = library.Load("voices/line.wav");
  ASSERT_FALSE(loaded->streamed());
  EXPECT_TRUE(loaded->samples.empty());
  EXPECT_EQ(loaded->frames(), frames);

  // The same sound as every short clip used to be held: decoded at load.
  ClipFileInfo info;
  // A copy, so `loaded` stays as it is. With `file` cleared and `samples` filled, the device has
  // to play this one from memory.
  auto whole = std::make_shared<AudioClip>(*loaded);
  whole->file.clear();
  ASSERT_EQ(ReadClipFile(assets() / "voices/line.wav", info, &whole->samples), "");
  const std::vector<float> fromMemory = Mix(whole);
  if (fromMemory.empty()) GTEST_SKIP() << "no OpenAL loopback device";
  ExpectSameSound(Mix(loaded), fromMemory);

  // A library that knows its device hands the samples over at load, so the clip plays the same
  // with its file gone and no file is read when it first plays.
  auto out = Open();
  ClipLibrary preparing(assets());
  // Has to come before Load, since the samples are handed over during it; the file is then deleted
  // before the first play to prove it.
  preparing.SetDevice(out.get());
  const ClipRef prepared = preparing.Load("voices/line.wav");
  EXPECT_TRUE(prepared->samples.empty());
  fs::remove(assets() / "voices/line.wav");
  ExpectSameSound(PlayTwice(*out, prepared), fromMemory);
  EXPECT_EQ(cap.ErrorCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ClipFirstPlayTest,
    ::testing::Values(FirstPlayCase{"MonoWav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
                      FirstPlayCase{"StereoOgg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2},
                      FirstPlayCase{"ThreeChannelFlac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 3}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ClipLibraryTest, AClipIsReadFromItsFileOnceWhateverComesAfter) {
  auto out = OpenAlDevice::OpenLoopback();
  if (out == nullptr) GTEST_SKIP() << "no OpenAL loopback device";
  WriteTone(assets() / "sfx/horn.wav");
  WriteTone(assets() / "sfx/bell.wav");
  const ClipRef horn = library.Load("sfx/horn.wav");
  const ClipRef bell = library.Load("sfx/bell.wav");
  const int voice = out->CreateVoice();
  out->Play(voice, horn, false);
  // A voice is heard only once the clock moves; Rms then looks back over the 0.1 seconds just
  // mixed.
  out->Advance(0.1);
  EXPECT_GT(out->Rms(0.1).left, 0.1f);

  // Played once, the horn is the device's: its file going changes nothing. The bell never
  // played, so its file going away is said once and it stays silent, as a missing file does.
  fs::remove(assets() / "sfx/horn.wav");
  fs::remove(assets() / "sfx/bell.wav");
  // The second round shows that the bell's missing file is not reported again: the count at the
  // end is still 1.
  for (int round = 0; round < 2; ++round) {
    out->Play(voice, horn, false);
    out->Advance(0.1);
    EXPECT_TRUE(out->IsPlaying(voice));
    EXPECT_GT(out->Rms(0.1).left, 0.1f);
    out->Play(voice, bell, false);
    out->Advance(0.1);
    EXPECT_FALSE(out->IsPlaying(voice));
    // Only the last 0.05 of the bell's 0.1 seconds are measured, which keeps the horn's end out of
    // it.
    EXPECT_LT(out->Rms(0.05).left, 1e-4f);
  }
  EXPECT_EQ(cap.ErrorCount(), 1);
  EXPECT_TRUE(cap.Contains(Severity::Error, "bell.wav"));
}

struct BadFileCase {
  const char* name;
  const char* bytes;  // null: no file at all
};

class ClipBadFileTest : public ClipLibraryTest,
                        public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(ClipBadFileTest, OneErrorThenASilentClip) {
  const fs::path file = assets() / "sfx/engine.wav";
  if (GetParam().bytes != nullptr) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << GetParam().bytes;
  }
  const ClipRef clip = library.Load("sfx/engine.wav");
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(clip->samples.empty());
  EXPECT_EQ(clip->name, "engine");
  EXPECT_EQ(clip->length(), 0);
  // The failed clip is kept like a good one, so asking again gives the same object and no second
  // error.
  EXPECT_EQ(library.Load("sfx/engine.wav"), clip);
  EXPECT_EQ(cap.ErrorCount(), 1);
  EXPECT_TRUE(cap.Contains(Severity::Error, file.string()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ClipBadFileTest,
    ::testing::Values(BadFileCase{"Missing", nullptr},
                      BadFileCase{"Corrupt", "RIFFxxxxWAVEfmt and then nothing a decoder can use"},
                      BadFileCase{"Text", "this is a note, not a sound"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ClipLibraryTest, PathsOutsideTheAssetsFolderAreRefused) {
  // A real sound sits just outside, so a library that followed the path would find it.
  WriteTone(temp.path() / "outside.wav");
  const std::string paths[] = {"../outside.wav", "sfx/../../outside.wav",
                               (temp.path() / "outside.wav").string()};
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    cap.Clear();
    ClipLibrary fresh(assets());  // two of the paths are one file, and that errs only once
    // A refused path yields an empty clip, not null, with one error naming the path as it was
    // given.
    const ClipRef clip = fresh.Load(path);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->samples.empty());
    EXPECT_EQ(cap.ErrorCount(), 1);
    EXPECT_TRUE(cap.Contains(Severity::Error, path));
  }
}

// ---------------------------------------------------------------- streamed tracks

// A track just long enough to be streamed, at the mixer's rate so nothing is resampled: a
// tone whose pitch climbs, so any sample out of place or missing shows.
class StreamedTrackTest : public ClipLibraryTest {
 protected:
  static constexpr int kRate = 44100;
  // Half a second over the streaming limit, and so tied to it: the clip is streamed even if the
  // limit changes.
  static constexpr double kSeconds = ClipLibrary::kStreamSeconds + 0.5;

  void SetUp() override {
    const auto frames = static_cast<size_t>(kSeconds * kRate);
    std::vector<float> samples(frames);
    for (size_t f = 0; f < frames; ++f) {
      const double t = static_cast<double>(f) / kRate;
      samples[f] = static_cast<float>(0.6 * std::sin(kTwoPi * (200 + 40 * t) * t));
    }
    WriteSound(assets() / "music/track.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, samples);
    streamed = library.Load("music/track.wav");
    // The same sound decoded whole, as every clip used to be.
    auto whole = std::make_shared<AudioClip>();
    whole->name = "track";
    whole->sampleRate = kRate;
    // Converted from the same floats that went into the 16-bit file, so both clips carry the same
    // sound.
    whole->samples = Pcm(samples);
    decoded = whole;
  }

  ClipRef streamed;
  ClipRef decoded;
};

TEST_F(StreamedTrackTest, LongSoundIsMeasuredAndLeftInItsFile) {
  ASSERT_TRUE(streamed->streamed());
  EXPECT_TRUE(streamed->samples.empty());
  // The length has to be known without decoding into `samples`, because timing relies on it even
  // where nothing is heard.
  EXPECT_EQ(streamed->frames(), decoded->frames());
  EXPECT_DOUBLE_EQ(streamed->length(), decoded->length());
  EXPECT_EQ(cap.ErrorCount(), 0);

  WriteTone(assets() / "sfx/short.wav");
  EXPECT_FALSE(library.Load("sfx/short.wav")->streamed());
}

TEST_F(StreamedTrackTest, SilentDeviceKeepsItsTime) {
  auto device = MakeSilentAudioDevice();
  const int voice = device->CreateVoice();
  device->Play(voice, streamed, false);
  // Stops 0.1 seconds short of the end, then goes 0.1 past it: the time comes from the measured
  // length, as `samples` is empty.
  device->Advance(kSeconds - 0.1);
  EXPECT_TRUE(device->IsPlaying(voice));
  device->Advance(0.2);
  EXPECT_FALSE(device->IsPlaying(voice));
}

// Everything a loopback device mixes while one clip plays through a scenario.
struct StreamCase {
  const char* name;
  bool loop;
  double step;     // seconds per Advance
  double seconds;  // of playing in all
  double pauseAt;  // a global pause of a second then, if positive
};

class StreamedTrackMixTest : public StreamedTrackTest,
                             public ::testing::WithParamInterface<StreamCase> {
 protected:
  // Plays one scenario from the table and notes after each step whether the voice still plays.
  // Streamed and decoded clip go through it in turn, so steps, pause and length are the same for
  // both.
  std::vector<float> Mix(const ClipRef& clip, std::vector<bool>& playing) {
    const StreamCase& c = GetParam();
    auto out = OpenAlDevice::OpenLoopback(kRate);
    if (out == nullptr) return {};
    out->SetMixedLimit(c.seconds + 5);
    const int voice = out->CreateVoice();
    out->Play(voice, clip, c.loop);
    bool paused = false;
    // The paused second is added to the running time, so the clip still gets its full `seconds`:
    // 13 played and 1 held make 14.
    for (double t = 0; t < c.seconds + (c.pauseAt > 0 ? 1 : 0); t += c.step) {
      const bool pause = c.pauseAt > 0 && t >= c.pauseAt && t < c.pauseAt + 1;
      // Tells the device only when the state changes; the assignment inside the call keeps
      // `paused` in step.
      if (pause != paused) out->SetPaused(paused = pause);
      out->Advance(c.step);
      playing.push_back(out->IsPlaying(voice));
    }
    return out->mixed();
  }
};

TEST_P(StreamedTrackMixTest, SoundsExactlyAsTheDecodedClip) {
  std::vector<bool> playingStreamed;
  std::vector<bool> playingDecoded;
  const std::vector<float> fromFile = Mix(streamed, playingStreamed);
  const std::vector<float> fromMemory = Mix(decoded, playingDecoded);
  if (fromMemory.empty()) GTEST_SKIP() << "no OpenAL loopback device";
  ASSERT_EQ(fromFile.size(), fromMemory.size());
  // One entry per step: a streamed voice that ends a step earlier or later than the decoded one
  // fails here even if the sound matches.
  EXPECT_EQ(playingStreamed, playingDecoded);
  double loudest = 0;
  size_t differ = 0;
  for (size_t i = 0; i < fromFile.size(); ++i) {
    loudest = std::max(loudest, static_cast<double>(std::abs(fromMemory[i])));
    // One step of a 16-bit sample is about 0.00003, so this lets a few steps of rounding pass but
    // not a shifted or missing sample.
    if (std::abs(fromFile[i] - fromMemory[i]) > 1e-4f) ++differ;
  }
  EXPECT_GT(loudest, 0.3);  // it was heard at all
  EXPECT_EQ(differ, 0u) << "of " << fromFile.size();
  // Looping or not, it tells the truth about still playing at the end.
  EXPECT_EQ(playingStreamed.back(), GetParam().loop);
}

// The 11.5 seconds of OnceThrough have to outlast the track, since an unlooped voice is expected
// to have ended by the last step.
INSTANTIATE_TEST_SUITE_P(Scenarios, StreamedTrackMixTest,
                         ::testing::Values(StreamCase{"OnceThrough", false, kFrame, 11.5, 0},
                                           StreamCase{"LoopsSeamlessly", true, kFrame, 25, 0},
                                           StreamCase{"LongStepsLoop", true, 3.0, 24, 0},
                                           StreamCase{"HeldByTheGlobalPause", true, kFrame, 13,
                                                      9.5}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(StreamedTrackTest, StopFallsSilentAndPlayStartsAgain) {
  auto out = OpenAlDevice::OpenLoopback(kRate);
  if (out == nullptr) GTEST_SKIP() << "no OpenAL loopback device";
  const int voice = out->CreateVoice();
  out->Play(voice, streamed, true);
  for (int i = 0; i < 60; ++i) out->Advance(kFrame);
  out->Stop(voice);
  EXPECT_FALSE(out->IsPlaying(voice));
  for (int i = 0; i < 30; ++i) out->Advance(kFrame);
  // Half a second was mixed since the stop and the last 0.2 are measured, so the old sound is well
  // past.
  EXPECT_LT(out->Rms(0.2).left, 1e-4f);
  out->Play(voice, streamed, false);
  for (int i = 0; i < 30; ++i) out->Advance(kFrame);
  EXPECT_TRUE(out->IsPlaying(voice));
  EXPECT_GT(out->Rms(0.2).left, 0.1f);
  EXPECT_EQ(cap.ErrorCount(), 0);
}

TEST_F(StreamedTrackTest, AFileGoneByPlayTimeIsSaidOnceAndStaysSilent) {
  auto out = OpenAlDevice::OpenLoopback(kRate);
  if (out == nullptr) GTEST_SKIP() << "no OpenAL loopback device";
  fs::remove(assets() / "music/track.wav");
  const int voice = out->CreateVoice();
  // The track was measured when it was loaded, but its samples are read only now. Even as a loop
  // it must end instead of retrying, with one error in all.
  out->Play(voice, streamed, true);
  for (int i = 0; i < 30; ++i) out->Advance(kFrame);
  EXPECT_FALSE(out->IsPlaying(voice));
  EXPECT_EQ(cap.ErrorCount(), 1);
  EXPECT_TRUE(cap.Contains(Severity::Error, "track.wav"));
}

// ---------------------------------------------------------------- listening on the loopback

class AudioListeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto device = OpenAlDevice::OpenLoopback();
    ASSERT_NE(device, nullptr);
    out = device.get();
    world.SetAudioDevice(std::move(device));
  }

  // Loops by default so that the level is steady whenever it is measured; a test about the clip's
  // end switches that off.
  AudioSource& Speaker(Vec3 position, float blend, ClipRef clip = SineClip(1.0)) {
    auto& object = world.CreateObject("Speaker");
    object.transform().localPosition = position;
    auto& source = object.AddComponent<AudioSource>();
    source.clip = std::move(clip);
    source.spatialBlend = blend;
    source.loop = true;
    return source;
  }

  void Listener(Vec3 position, float yawDegrees) {
    auto& camera = world.CreateObject("Camera");
    // The listener is placed by adding a camera under this tag. Yaw turns around the y axis, so at
    // 90 degrees its right-hand side points to -z and a source at (0, 0, -3) is heard on the
    // right.
    camera.SetTag("MainCamera");
    camera.transform().localPosition = position;
    camera.transform().localRotation = glm::angleAxis(glm::radians(yawDegrees), Vec3(0, 1, 0));
    camera.AddComponent<Camera>();
  }

  float Level(double seconds = 0.25) {
    // Takes the louder side, so a source off to one side is not measured as quiet.
    const Loudness l = out->Rms(seconds);
    return std::max(l.left, l.right);
  }

  World world;
  OpenAlDevice* out = nullptr;
};

class AudioVolumeTest : public AudioListeningTest,
                        public ::testing::WithParamInterface<std::pair<float, float>> {};

TEST_P(AudioVolumeTest, LevelFollowsVolumeUpToOne) {
  const auto [volume, ratio] = GetParam();
  auto& source = Speaker(Vec3(0), 0);
  source.Play();
  StepSeconds(world, 0.5);
  const float full = Level();
  ASSERT_GT(full, 0.1f);
  source.volume = volume;
  // Steps longer than the 0.25 seconds Level looks back on, so no sample at the old volume is left
  // in it. Dividing by the full level makes the result independent of the tone's own loudness.
  StepSeconds(world, 0.5);
  EXPECT_NEAR(Level() / full, ratio, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Volumes, AudioVolumeTest,
                         ::testing::Values(std::pair{0.5f, 0.5f}, std::pair{0.25f, 0.25f},
                                           std::pair{2.0f, 1.0f}, std::pair{0.0f, 0.0f}));

TEST_F(AudioListeningTest, StopFallsSilent) {
  auto& source = Speaker(Vec3(0), 0);
  source.Play();
  StepSeconds(world, 0.5);
  ASSERT_GT(Level(), 0.1f);
  source.Stop();
  // 0.2 seconds pass and the last 0.1 are measured, so what was mixed around the stop does not
  // count.
  StepSeconds(world, 0.2);
  EXPECT_LT(Level(0.1), 1e-4f);
}

TEST_F(AudioListeningTest, GlobalPauseSilencesAndResumeGoesOn) {
  auto& source = Speaker(Vec3(0), 0);
  source.loop = false;
  source.Play();
  StepFrames(world, 30);
  const float playing = Level();
  ASSERT_GT(playing, 0.1f);
  world.app().audioPaused = true;
  StepFrames(world, 60);
  // The pause lasts a second and its last half is measured, leaving out the moment of stopping.
  EXPECT_LT(Level(0.5), 1e-4f);
  world.app().audioPaused = false;
  StepFrames(world, 15);
  // The last 0.2 seconds are 12 frames, all from the 15 since the pause ended, so the level is
  // that of the resumed sound.
  EXPECT_NEAR(Level(0.2), playing, 0.01);
  // The rest of the clip is 15 frames long: from the start it would still be sounding.
  StepFrames(world, 30);
  EXPECT_LT(Level(0.1), 1e-4f);
}

enum class Side { Left, Right, Even };

struct PanCase {
  const char* name;
  float listenerYaw;
  Vec3 source;
  float blend;
  Side louder;
};

class AudioPanTest : public AudioListeningTest, public ::testing::WithParamInterface<PanCase> {};

TEST_P(AudioPanTest, SoundComesFromItsSide) {
  const auto& p = GetParam();
  Listener(Vec3(0), p.listenerYaw);
  Speaker(p.source, p.blend).Play();
  StepSeconds(world, 0.5);
  const Loudness l = out->Rms(0.25);
  // Rules out silence, which would pass as even.
  ASSERT_GT(std::max(l.left, l.right), 0.05f);
  // Only a clear difference is asked for, not silence on the far side.
  switch (p.louder) {
    case Side::Left:
      EXPECT_GT(l.left, 1.5f * l.right);
      break;
    case Side::Right:
      EXPECT_GT(l.right, 1.5f * l.left);
      break;
    case Side::Even:
      EXPECT_NEAR(l.left, l.right, 0.01f * l.left);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, AudioPanTest,
    ::testing::Values(PanCase{"Right", 0, Vec3(3, 0, 0), 1, Side::Right},
                      PanCase{"Left", 0, Vec3(-3, 0, 0), 1, Side::Left},
                      PanCase{"AheadIsEven", 0, Vec3(0, 0, 3), 1, Side::Even},
                      PanCase{"TurnedRightHearsBehindOnTheRight", 90, Vec3(0, 0, -3), 1,
                              Side::Right},
                      PanCase{"TurnedAroundSwapsSides", 180, Vec3(3, 0, 0), 1, Side::Left},
                      PanCase{"FlatIgnoresPlace", 0, Vec3(3, 0, 0), 0, Side::Even}),
    [](const auto& param) { return std::string(param.param.name); });

struct DistanceCase {
  const char* name;
  float minDistance;
  float maxDistance;
  float distance;
  float gain;  // relative to inside the minimum distance
};

class AudioDistanceTest : public AudioListeningTest,
                          public ::testing::WithParamInterface<DistanceCase> {};

TEST_P(AudioDistanceTest, FallsOffBetweenMinAndMax) {
  const auto& p = GetParam();
  // Inside the minimum distance the gain is full, which gives the level the second measurement is
  // compared with. The table follows min / distance: 2 / 8 = 0.25; past the maximum it holds at 1
  // / 4 = 0.25, where distance 20 alone would give 0.05.
  auto& source = Speaker(Vec3(0, 0, p.minDistance / 2), 1);
  source.minDistance = p.minDistance;
  source.maxDistance = p.maxDistance;
  source.Play();
  StepSeconds(world, 0.5);
  const float near = Level();
  ASSERT_GT(near, 0.1f);
  source.transform().localPosition = Vec3(0, 0, p.distance);
  StepSeconds(world, 0.5);
  EXPECT_NEAR(Level() / near, p.gain, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Distances, AudioDistanceTest,
                         ::testing::Values(DistanceCase{"AtMin", 2, 500, 2, 1},
                                           DistanceCase{"FourTimesMin", 2, 500, 8, 0.25f},
                                           DistanceCase{"BeyondMaxHoldsAtMax", 1, 4, 20, 0.25f}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------- the loopback clock and files

struct ClockCase {
  int rate;
  double dt;
  int frames;
  uint64_t mixed;
};

class AudioLoopbackClockTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(AudioLoopbackClockTest, MixesExactlyTheFramesOfTheTimeGiven) {
  const auto& p = GetParam();
  auto out = OpenAlDevice::OpenLoopback(p.rate);
  ASSERT_NE(out, nullptr);
  for (int i = 1; i <= p.frames; ++i) {
    out->Advance(p.dt);
    // 0.007 seconds at 22050 Hz are 154.35 frames. The fraction has to be carried over: dropped
    // each time, 1000 steps would fall 350 frames short of 154350.
    const double ideal = i * p.dt * p.rate;
    ASSERT_LE(std::abs(static_cast<double>(out->frames()) - ideal), 1.0) << "frame " << i;
  }
  EXPECT_EQ(out->frames(), p.mixed);
}

INSTANTIATE_TEST_SUITE_P(Rates, AudioLoopbackClockTest,
                         ::testing::Values(ClockCase{44100, kFrame, 600, 441000},
                                           ClockCase{48000, 1.0 / 144, 1440, 480000},
                                           ClockCase{22050, 0.007, 1000, 154350}));

TEST(AudioLoopbackTest, KeepsOnlyRecentMixInMemory) {
  auto out = OpenAlDevice::OpenLoopback();
  ASSERT_NE(out, nullptr);
  out->SetMixedLimit(1);
  for (int i = 0; i < 300; ++i) out->Advance(kFrame);
  EXPECT_EQ(out->frames(), 220500u);
  // Two floats make one stereo frame. The limit of one second is a minimum: up to two may be held,
  // while frames() goes on counting all 5 seconds, 220500.
  const size_t kept = out->mixed().size() / 2;
  EXPECT_GE(kept, 44100u);
  EXPECT_LE(kept, 88200u);
}

TEST(AudioLoopbackTest, UnusableRatesOpenNothing) {
  // A rate of 0, one too low and one too high: each gives null and one error, so the caller can
  // fall back.
  for (int rate : {0, 100, 1000000}) {
    SCOPED_TRACE(rate);
    LogCapture cap;
    EXPECT_EQ(OpenAlDevice::OpenLoopback(rate), nullptr);
    EXPECT_EQ(cap.ErrorCount(), 1);
  }
}

TEST(AudioLoopbackTest, DefaultOutputOpensOrSaysWhyNot) {
  LogCapture cap;
  auto out = OpenAlDevice::OpenDefaultOutput();
  // Machines without a sound card get no device and one line; the caller goes silent.
  if (out == nullptr) {
    EXPECT_EQ(cap.ErrorCount(), 1);
  } else {
    EXPECT_FALSE(out->isSilent());
    EXPECT_FALSE(out->isLoopback());
  }
}

// OpenAL makes its voices up front with room for every send: none keeps them smaller.
TEST(AudioLoopbackTest, VoicesCarryNoEffectSends) {
  auto loopback = OpenAlDevice::OpenLoopback();
  ASSERT_NE(loopback, nullptr);
  EXPECT_EQ(loopback->auxiliarySends(), 0);
  LogCapture cap;
  // Checked on both kinds of device; the default output only where one can be opened.
  if (auto out = OpenAlDevice::OpenDefaultOutput()) {
    EXPECT_EQ(out->auxiliarySends(), 0);
  }
}

struct WavRead {
  // Zeroed because libsndfile expects the format field to be 0 when it opens such a file for
  // reading.
  SF_INFO info{};
  std::vector<float> samples;
};

WavRead ReadWav(const fs::path& file) {
  WavRead r;
  SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &r.info);
  if (sf == nullptr) return r;
  r.samples.resize(static_cast<size_t>(r.info.frames * r.info.channels));
  sf_readf_float(sf, r.samples.data(), r.info.frames);
  sf_close(sf);
  return r;
}

TEST(AudioLoopbackTest, OutputFileHoldsEverythingMixed) {
  TempFolder temp;
  const fs::path file = temp.path() / "run.wav";
  float lastLevel = 0;
  {
    World world;
    auto device = OpenAlDevice::OpenLoopback();
    ASSERT_NE(device, nullptr);
    OpenAlDevice* out = device.get();
    world.SetAudioDevice(std::move(device));
    // Set before anything is played, so the file holds the run from its first frame: 30 frames are
    // 22050 samples a channel, all 90 are 66150.
    ASSERT_TRUE(out->SetOutputFile(file));
    auto& source = world.CreateObject("Speaker").AddComponent<AudioSource>();
    source.clip = SineClip(1.0);
    source.loop = true;
    source.Play();
    StepFrames(world, 30);
    // Readable mid-run, as a run that dies would leave it.
    EXPECT_EQ(ReadWav(file).info.frames, 22050);
    StepFrames(world, 60);
    lastLevel = out->Rms(0.5).left;
    ASSERT_GT(lastLevel, 0.1f);
  }  // the file is finished with the world's device

  const WavRead wav = ReadWav(file);
  EXPECT_EQ(wav.info.frames, 66150);
  EXPECT_EQ(wav.info.channels, 2);
  EXPECT_EQ(wav.info.samplerate, 44100);
  ASSERT_EQ(wav.samples.size(), 66150u * 2);
  double sum = 0;
  // Root mean square of the last half second, left channel only, which is why i steps by 2. It
  // must match what the device measured itself just before closing.
  for (size_t i = wav.samples.size() - 22050 * 2; i < wav.samples.size(); i += 2) {
    sum += static_cast<double>(wav.samples[i]) * wav.samples[i];
  }
  EXPECT_NEAR(std::sqrt(sum / 22050), lastLevel, 1e-3);
}

TEST(AudioLoopbackTest, UnwritableOutputFileIsRefused) {
  TempFolder temp;
  auto out = OpenAlDevice::OpenLoopback();
  ASSERT_NE(out, nullptr);
  LogCapture cap;
  // The missing folder is not created for the caller; the open fails.
  const fs::path file = temp.path() / "no-such-folder" / "run.wav";
  EXPECT_FALSE(out->SetOutputFile(file));
  EXPECT_EQ(cap.ErrorCount(), 1);
  EXPECT_TRUE(cap.Contains(Severity::Error, file.string()));
  out->Advance(0.1);  // still mixes
  // 0.1 x 44100, the default rate, as none was given to OpenLoopback.
  EXPECT_EQ(out->frames(), 4410u);
}

}  // namespace
