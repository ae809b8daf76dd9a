// The sound manager heard through the loopback mixer: what the player would hear.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "audio/sound_manager.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/openal/openal_device.h"
#include "support/frames.h"

using engine::ClipRef;
using game::SoundManager;

namespace {

constexpr int kRate = 44100;

// Half-amplitude sine with as many samples as the length needs: the 0.5 s beep gets 0.5 * 44100 =
// 22050.
ClipRef Tone(const std::string& name, double seconds, double frequency) {
  auto clip = std::make_shared<engine::AudioClip>();
  clip->name = name;
  clip->sampleRate = kRate;
  const auto n = static_cast<size_t>(seconds * kRate);
  clip->samples.resize(n);
  for (size_t i = 0; i < n; ++i) {
    clip->samples[i] =
        engine::PcmSample(0.5f * static_cast<float>(std::sin(2 * M_PI * frequency * i / kRate)));
  }
  return clip;
}

class ListeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto device = engine::OpenAlDevice::OpenLoopback(kRate);
    if (!device) GTEST_SKIP() << "no OpenAL loopback device";
    // The raw pointer is taken before the move hands the device to the world. It owns nothing, so
    // it is good only while the world keeps that device.
    out = device.get();
    world.SetAudioDevice(std::move(device));
    world.scenes().AddSimple("A", [](engine::World& w) { w.CreateObject("SceneA"); });
    world.LoadScene("A");
  }
  void Seconds(double s) { testing_support::StepSeconds(world, s); }

  // Amplitude of one frequency in the left channel over the last `seconds` mixed.
  double Level(double frequency, double seconds = 0.1) const {
    // Correlates the left samples with a rotating wave of the asked frequency, so that tone adds
    // up and the other test tones cancel. The default 0.1 s is 4410 frames, or 44, 66 and 88 whole
    // cycles of 440, 660 and 880 Hz; a window cutting cycles short would let one tone leak into
    // another's reading.
    const auto& mixed = out->mixed();
    const auto frames = static_cast<size_t>(seconds * kRate);
    const size_t total = mixed.size() / 2;
    // With too little mixed the answer is 0, which also keeps the unsigned `total - frames` below
    // from wrapping.
    if (total < frames) return 0;
    std::complex<double> sum = 0;
    for (size_t i = total - frames; i < total; ++i) {
      const double phase = 2 * M_PI * frequency * static_cast<double>(i) / kRate;
      sum += static_cast<double>(mixed[2 * i]) * std::polar(1.0, -phase);
    }
    // A real sine splits its strength between the positive and negative frequency, hence the
    // factor 2.
    return 2 * std::abs(sum) / static_cast<double>(frames);
  }

  engine::World world;
  engine::OpenAlDevice* out = nullptr;
  ClipRef low = Tone("low", 30, 440);
  ClipRef high = Tone("high", 30, 660);
  ClipRef beep = Tone("beep", 0.5, 880);
};

TEST_F(ListeningTest, NewMusicCrossFadesOverOneSecond) {
  SoundManager::PlayMusic(world, low);
  Seconds(1.5);
  const double full = Level(440);
  // The later limits are fractions of this level, so it must first be clearly above silence.
  ASSERT_GT(full, 0.01);
  EXPECT_LT(Level(660), full * 0.02);

  SoundManager::PlayMusic(world, high);
  Seconds(0.5);
  // The volume is still moving, so the window is short: it covers 0.45 to 0.5 s of the fade, close
  // to the halfway point.
  EXPECT_NEAR(Level(440, 0.05), full / 2, full * 0.15);
  EXPECT_NEAR(Level(660, 0.05), full / 2, full * 0.15);
  // Now 1.1 s after the change, so the 0.1 s window of the next readings starts where the
  // one-second fade ends.
  Seconds(0.6);
  EXPECT_LT(Level(440), full * 0.02);  // the old music is silent and stopped
  EXPECT_NEAR(Level(660), full, full * 0.05);
}

TEST_F(ListeningTest, BusHornReplacesTheMusic) {
  SoundManager::PlayMusic(world, low);
  Seconds(1.2);
  const double music = Level(440);
  SoundManager::PlayBusHorn(world, beep, 2);
  // The beep lasts 0.5 s, so at 0.45 s the horn still sounds while the music is partway down.
  Seconds(0.45);
  EXPECT_GT(Level(880, 0.05), music * 0.5);
  EXPECT_LT(Level(440, 0.05), music * 0.7);  // falling away
  Seconds(1.5);
  EXPECT_LT(Level(440), music * 0.02);  // and not back once the horn has ended
  EXPECT_LT(Level(880), music * 0.02);
}

TEST_F(ListeningTest, MusicVolumeZeroSilencesMusicButNotSounds) {
  SoundManager::instance(world).globalMusicVolume = 0;
  SoundManager::PlayMusic(world, low);
  SoundManager::PlaySound(world, high, true);
  Seconds(1.5);
  EXPECT_LT(Level(440), 1e-4);
  EXPECT_GT(Level(660), 0.05);
}

// The pause screen's silence survives the application going away and coming back.
TEST_F(ListeningTest, MusicTheGamePausedStaysSilentAfterTheApplicationComesBack) {
  SoundManager::PlayMusic(world, low);
  SoundManager::PlaySound(world, high, true);
  Seconds(1.2);
  const double sound = Level(660);
  SoundManager::PauseAllMusic(world);
  Seconds(0.3);
  ASSERT_LT(Level(440), 1e-4);
  world.SendApplicationPause(true);
  Seconds(0.3);
  world.SendApplicationPause(false);
  Seconds(0.5);
  EXPECT_LT(Level(440), 1e-4);
  // The sound being back at its old level proves the return took effect, so the music's silence
  // above is not just everything still being held.
  EXPECT_NEAR(Level(660), sound, sound * 0.05);
}

TEST_F(ListeningTest, PauseAndResumeOfEverything) {
  SoundManager::PlayMusic(world, low);
  SoundManager::PlaySound(world, high, true);
  Seconds(1.2);
  const double music = Level(440);
  const double sound = Level(660);
  world.SendApplicationPause(true);
  Seconds(0.5);
  // Levels cannot be negative, so one limit on the sum holds for both tones.
  EXPECT_LT(Level(440) + Level(660), 1e-4);
  world.SendApplicationPause(false);
  Seconds(0.5);
  EXPECT_NEAR(Level(440), music, music * 0.05);
  EXPECT_NEAR(Level(660), sound, sound * 0.05);

  // The global audio pause of the failed screen holds the mix too.
  world.app().audioPaused = true;
  Seconds(0.3);
  EXPECT_LT(Level(440) + Level(660), 1e-4);
  world.app().audioPaused = false;
  Seconds(0.3);
  EXPECT_GT(Level(440), music * 0.9);
}

}  // namespace
