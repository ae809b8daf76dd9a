/*
 * Checks the sound manager's bookkeeping by stepping a world frame by frame and reading the
 * records and audio sources, with no output device set. Play calls return an id, the id leads to
 * an `Audio` record, and the record holds an engine source while it has something to sound.
 * Volumes, fades and the release of sources move on in the frame update, so the tests step frames
 * between a call and what they expect of it. Clip lengths matter: the 0.2 s blip is there to run
 * out, the 30 s songs to outlast the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "audio/sound_manager.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "support/frames.h"

using engine::ClipRef;
using game::Audio;
using game::SoundManager;
using testing_support::kFrame;

namespace {

ClipRef Tone(const std::string& name, double seconds, float frequency = 440) {
  auto clip = std::make_shared<engine::AudioClip>();
  clip->name = name;
  clip->sampleRate = 44100;
  clip->channels = 1;
  const auto n = static_cast<size_t>(seconds * clip->sampleRate);
  clip->samples.resize(n);
  for (size_t i = 0; i < n; ++i) {
    clip->samples[i] =
        engine::PcmSample(0.5f * static_cast<float>(std::sin(2 * M_PI * frequency * i / 44100.0)));
  }
  return clip;
}

class SoundManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.scenes().AddSimple("A", [](engine::World& w) { w.CreateObject("SceneA"); });
    world.scenes().AddSimple("B", [](engine::World& w) { w.CreateObject("SceneB"); });
    world.LoadScene("A");
  }
  void Frames(int n) { testing_support::StepFrames(world, n); }
  void Seconds(double s) { testing_support::StepSeconds(world, s); }
  SoundManager& manager() { return SoundManager::instance(world); }

  engine::World world;
  ClipRef song = Tone("song", 30);
  ClipRef other = Tone("other", 30, 660);
  ClipRef blip = Tone("blip", 0.2);
};

TEST_F(SoundManagerTest, FirstPlayMakesAManagerThatOutlivesSceneLoads) {
  EXPECT_EQ(world.FindIncludingInactive("CorvelSoundManager"), nullptr);
  // Lookups and stop calls must cope with there being no manager yet; the first play is what
  // brings it into the world.
  SoundManager::StopAllSounds(world);  // before any play: nothing, and no manager made
  EXPECT_EQ(world.FindIncludingInactive("CorvelSoundManager"), nullptr);
  EXPECT_EQ(SoundManager::GetAudio(world, 0), nullptr);

  // Ids run across the pools.
  EXPECT_EQ(SoundManager::PlayMusic(world, song), 0);
  EXPECT_EQ(SoundManager::PlayUISound(world, blip), 1);
  EXPECT_EQ(SoundManager::PlaySound(world, blip), 2);
  auto* object = world.Find("CorvelSoundManager");
  ASSERT_NE(object, nullptr);
  world.LoadScene("B");
  EXPECT_EQ(world.Find("CorvelSoundManager"), object);
  // The id after the load is 3, not 0: the counter goes on, so an id from the old scene cannot be
  // mistaken for a new sound.
  EXPECT_EQ(SoundManager::PlaySound(world, blip), 3);
  EXPECT_EQ(world.FindObjectsOfType<SoundManager>().size(), 1u);
}

TEST_F(SoundManagerTest, NewMusicCrossFadesOverOneSecond) {
  const int first = SoundManager::PlayMusic(world, song);
  Seconds(1.5);
  Audio* old = SoundManager::GetMusicAudio(world, first);
  ASSERT_NE(old, nullptr);
  // 0.5 is the volume music gets when the call names none. Both the record and its source must
  // have arrived there once the 1 s fade-in is over.
  EXPECT_FLOAT_EQ(old->volume, 0.5f);
  EXPECT_FLOAT_EQ(old->audioSource()->volume, 0.5f);

  const int second = SoundManager::PlayMusic(world, other);
  Audio* fresh = SoundManager::GetMusicAudio(world, second);
  Seconds(0.5);
  EXPECT_NEAR(old->volume, 0.25f, 0.01f);
  EXPECT_NEAR(fresh->volume, 0.25f, 0.01f);
  // Adds up to 1.05 s since the change, just past the end of the fade. The old volume is compared
  // with exactly 0 because the fade must land on its target and not merely come near it.
  Seconds(0.55);
  EXPECT_EQ(old->volume, 0.0f);
  EXPECT_FALSE(old->playing());
  EXPECT_EQ(old->audioSource(), nullptr);  // released at the update after it stopped
  EXPECT_FLOAT_EQ(fresh->volume, 0.5f);
  EXPECT_TRUE(fresh->playing());
  EXPECT_EQ(SoundManager::GetMusicAudio(world, first), old);  // the id stays valid
}

TEST_F(SoundManagerTest, BusHornReplacesTheMusicAndIsNotClamped) {
  const int music = SoundManager::PlayMusic(world, song);
  Seconds(1.2);
  const int horn = SoundManager::PlayBusHorn(world, blip, 2);
  Audio* h = SoundManager::GetMusicAudio(world, horn);
  EXPECT_FALSE(h->loop());
  // Short enough to catch the 0.2 s blip while it still sounds and fades in.
  Seconds(0.1);
  EXPECT_GT(h->volume, 0.1f);  // fading in towards 2
  EXPECT_TRUE(SoundManager::GetMusicAudio(world, music)->stopping());
  Seconds(1.5);
  // The horn clip has ended; the background music is not brought back.
  EXPECT_FALSE(h->playing());
  EXPECT_FALSE(SoundManager::GetMusicAudio(world, music)->playing());

  auto& m = manager();
  m.globalMusicVolume = 0;
  // The long song stands in for the horn here, so that after 0.5 s it is still playing and has a
  // source to read. The horn follows the music volume: at 0 it runs on silently instead of being
  // skipped.
  const int silentHorn = SoundManager::PlayBusHorn(world, song, 2);
  Seconds(0.5);
  Audio* s = SoundManager::GetMusicAudio(world, silentHorn);
  EXPECT_TRUE(s->playing());
  EXPECT_EQ(s->audioSource()->volume, 0.0f);
}

TEST_F(SoundManagerTest, InterfaceSoundsAndCallVoicesPlayAlike) {
  for (int id :
       {SoundManager::PlayUISound(world, blip), SoundManager::PlayConverSationSound(world, blip)}) {
    Audio* a = SoundManager::GetUISoundAudio(world, id);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->initTargetVolume, 2.0f);
    EXPECT_FALSE(a->loop());
    // A blend of 0 is flat sound with no position, unlike the sound on the car further down, which
    // has 1.
    EXPECT_EQ(a->audioSource()->spatialBlend, 0.0f);
    EXPECT_EQ(a->audioType, Audio::AudioType::UISound);
  }
  Frames(1);
  // Volume 2 reaches the source as given; the output limits it.
  EXPECT_EQ(SoundManager::GetAudio(world, blip)->audioSource()->volume, 2.0f);
}

TEST_F(SoundManagerTest, ASoundThatEndsGivesBackItsSourceButKeepsItsIdUntilTheNextLoad) {
  const int id = SoundManager::PlaySound(world, blip);
  Audio* a = SoundManager::GetSoundAudio(world, id);
  Seconds(0.1);
  EXPECT_TRUE(a->playing());
  EXPECT_NE(a->audioSource(), nullptr);
  // 0.3 s in all, past the blip's 0.2 s, with frames enough for the update to see the end and
  // release the source.
  Seconds(0.2);
  EXPECT_FALSE(a->playing());
  EXPECT_EQ(a->audioSource(), nullptr);
  EXPECT_EQ(SoundManager::GetAudio(world, id), a);
  EXPECT_EQ(a->clip(), blip);  // the clip it was made with, once the source is gone
  Frames(2);
  // Sounds without an object of their own have their sources on the manager's object. None may be
  // left there, or a long scene would pile up components.
  EXPECT_TRUE(manager().gameObject().GetComponents<engine::AudioSource>().empty());

  a->Play();  // a finished record can be played again on a new source
  EXPECT_NE(a->audioSource(), nullptr);
  EXPECT_TRUE(a->playing());

  // The load drops the record although it is playing again. From here on the id is looked up
  // afresh and `a` is not used.
  world.LoadScene("B");
  EXPECT_EQ(SoundManager::GetAudio(world, id), nullptr);
}

TEST_F(SoundManagerTest, SceneLoadKeepsPersistentAndFreshMusicOnly) {
  const int plain = SoundManager::PlayMusic(world, other);
  Seconds(0.5);
  const int persistent = SoundManager::PlayMusic(world, song, 0.5f, true, true);
  const int sound = SoundManager::PlaySound(world, blip);
  const int ui = SoundManager::PlayUISound(world, blip);
  // One update makes the persistent music no longer fresh, so its survival below is due to the
  // persistent flag and not to the rule for music that has not been updated yet.
  Frames(1);
  world.LoadScene("B");
  EXPECT_EQ(SoundManager::GetMusicAudio(world, plain), nullptr);
  EXPECT_EQ(SoundManager::GetSoundAudio(world, sound), nullptr);
  EXPECT_EQ(SoundManager::GetUISoundAudio(world, ui), nullptr);
  EXPECT_TRUE(manager().soundsAudio().empty());
  EXPECT_TRUE(manager().UISoundsAudio().empty());
  ASSERT_NE(SoundManager::GetMusicAudio(world, persistent), nullptr);
  Seconds(1);
  EXPECT_TRUE(SoundManager::GetMusicAudio(world, persistent)->playing());

  // Music asked for while the next scene is being built has not been updated yet and stays.
  int duringLoad = -1;
  // The builder writes to a local by reference, so the scene must be loaded while `duringLoad` is
  // in scope. It starts at -1, which is no valid id since ids begin at 0.
  world.scenes().AddSimple(
      "C", [&](engine::World& w) { duringLoad = SoundManager::PlayMusic(w, other); });
  world.LoadScene("C");
  EXPECT_NE(SoundManager::GetMusicAudio(world, duringLoad), nullptr);
  // Persistent music outlives a second load too, even though the music started by the builder is
  // replacing it.
  EXPECT_NE(SoundManager::GetMusicAudio(world, persistent), nullptr);
}

// Asks the engine source rather than the record's own flags. A missing record, a record whose
// source was released and a source that is paused or stopped all count as not sounding.
bool Sounding(Audio* audio) {
  return audio != nullptr && audio->audioSource() != nullptr && audio->audioSource()->isPlaying();
}

// Going to the background holds what sounds; coming back lets exactly that go on, and music
// the pause screen had paused stays paused.
TEST_F(SoundManagerTest, ComingBackRestoresWhatPlayedAndNotWhatTheGamePaused) {
  const int music = SoundManager::PlayMusic(world, song);
  const int sound = SoundManager::PlaySound(world, song, true);
  const int done = SoundManager::PlaySound(world, blip);
  Seconds(0.5);  // `done` has finished and lost its source
  // The game's pause comes before the application's, so on going away the music is already silent
  // and only the looked-after sound is there to be held.
  SoundManager::PauseAllMusic(world);
  world.SendApplicationPause(true);
  Audio* m = SoundManager::GetAudio(world, music);
  Audio* s = SoundManager::GetAudio(world, sound);
  EXPECT_TRUE(m->paused());
  // Pausing by the game and holding by the application are separate flags. If the hold also marked
  // this music, coming back would start it against the game's wish.
  EXPECT_FALSE(m->heldByApplication());
  EXPECT_FALSE(Sounding(s));
  EXPECT_TRUE(s->heldByApplication());
  EXPECT_FALSE(s->paused());
  EXPECT_FALSE(SoundManager::GetAudio(world, done)->heldByApplication());  // nothing to hold
  // Many updates pass while the source is silent. A held source must not be taken for one that has
  // ended, or it would be released and could not go on later.
  Seconds(2);
  EXPECT_NE(s->audioSource(), nullptr);  // kept while held

  world.SendApplicationPause(false);
  Frames(1);
  EXPECT_TRUE(Sounding(s));
  EXPECT_TRUE(s->playing());
  EXPECT_FALSE(s->heldByApplication());
  EXPECT_FALSE(Sounding(m));
  EXPECT_TRUE(m->paused());
  SoundManager::ResumeAllMusic(world);  // the game's own resume still works
  Frames(1);
  EXPECT_TRUE(Sounding(m));
}

// One thing the game may do in the background, with the state before it and what should be heard
// after it.
struct AwayCase {
  const char* name;
  bool pausedBefore;  // by the game, before the application went away
  // Gets the id of the music already started. A case may return that id or the id of something it
  // started itself.
  std::function<int(engine::World&, int)> whileAway;  // returns the record to watch
  bool soundsAfter;
};
// Printed in test names.
void PrintTo(const AwayCase& c, std::ostream* os) {
  *os << c.name;
}

class AwayTest : public SoundManagerTest, public ::testing::WithParamInterface<AwayCase> {};

// Whatever the game does while the application is away is heard only once it is back.
TEST_P(AwayTest, TheGamesChangesInTheBackgroundTakeEffectOnComingBack) {
  const auto& c = GetParam();
  const int music = SoundManager::PlayMusic(world, song);
  Seconds(0.5);
  if (c.pausedBefore) SoundManager::PauseAllMusic(world);
  world.SendApplicationPause(true);
  const int watched = c.whileAway(world, music);
  Frames(2);
  // Silence while away is expected in every case, whatever the game asked for; the cases differ
  // only after the return.
  EXPECT_FALSE(Sounding(SoundManager::GetAudio(world, watched)));
  world.SendApplicationPause(false);
  Frames(2);
  EXPECT_EQ(Sounding(SoundManager::GetAudio(world, watched)), c.soundsAfter);
}

// The last argument builds the test names from the case names, which must therefore be unique and
// hold only letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Cases, AwayTest,
                         ::testing::Values(AwayCase{"ResumedWhileAway", true,
                                                    [](engine::World& w, int id) {
                                                      SoundManager::ResumeAllMusic(w);
                                                      return id;
                                                    },
                                                    true},
                                           AwayCase{"PausedWhileAway", false,
                                                    [](engine::World& w, int id) {
                                                      SoundManager::PauseAllMusic(w);
                                                      return id;
                                                    },
                                                    false},
                                           AwayCase{"StartedWhileAway", false,
                                                    [](engine::World& w, int) {
                                                      // A 30 s clip, so that if the sound is missing after
                                                      // the return it cannot be because it had simply run
                                                      // out.
                                                      return SoundManager::PlaySound(
                                                          w, Tone("late", 30), true);
                                                    },
                                                    true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A long scene plays one-shot sounds all the time: the records stay (ids keep working) but
// the frame update visits only what still sounds, and a finished record played again is
// visited again.
TEST_F(SoundManagerTest, FinishedOneShotsDropOutOfTheFrameUpdate) {
  std::vector<int> ids;
  for (int i = 0; i < 300; ++i) {
    // Even turns go to the sounds pool and odd ones to the interface pool, 150 records each, so
    // both pools are shown to drop out of the walk.
    ids.push_back(i % 2 == 0 ? SoundManager::PlaySound(world, blip)
                             : SoundManager::PlayUISound(world, blip));
    // At three frames a turn and about 12 frames a blip, some four records sound at once. The
    // limit of 12 leaves room for that but fails soon if finished records stay in the walk.
    Frames(3);
    EXPECT_LE(manager().walkedRecords(), 12u);  // a 0.2 s blip lasts ~12 frames
  }
  Seconds(0.5);
  EXPECT_EQ(manager().walkedRecords(), 0u);
  EXPECT_EQ(manager().soundsAudio().size() + manager().UISoundsAudio().size(), 300u);
  Audio* first = SoundManager::GetAudio(world, ids.front());
  ASSERT_NE(first, nullptr);

  // Playing a finished record must put it back among the walked ones; otherwise its volume would
  // not reach the new source and its end would go unnoticed.
  first->Play();
  Frames(1);
  EXPECT_EQ(manager().walkedRecords(), 1u);
  EXPECT_EQ(first->audioSource()->volume, 1.0f);  // updated: the fade-less volume reached it
  Seconds(0.3);
  EXPECT_FALSE(first->playing());
  EXPECT_EQ(first->audioSource(), nullptr);  // walked to its end and released again
  EXPECT_EQ(manager().walkedRecords(), 0u);

  // Played again and then the scene changes before the next update: nothing is left over.
  SoundManager::GetAudio(world, ids.back())->Play();
  const int music = SoundManager::PlayMusic(world, song, 1, true, true);
  // The last id belongs to an interface sound, whose record goes with the load. The walk must let
  // go of it as well, or the count below would be 2.
  world.LoadScene("B");
  Frames(1);
  EXPECT_EQ(manager().walkedRecords(), 1u);  // the persistent music only
  EXPECT_NE(SoundManager::GetMusicAudio(world, music), nullptr);
}

TEST_F(SoundManagerTest, ZeroSoundsVolumeStillPlaysAtZero) {
  manager().globalSoundsVolume = 0;
  const int id = SoundManager::PlaySound(world, song);
  Seconds(0.5);
  Audio* a = SoundManager::GetSoundAudio(world, id);
  EXPECT_TRUE(a->playing());
  // The record keeps its own volume of 1 and the global factors are applied on the way to the
  // source: 1 * 0 = 0 here, and 1 * 1 * 0.5 = 0.5 after the change below.
  EXPECT_EQ(a->volume, 1.0f);
  EXPECT_EQ(a->audioSource()->volume, 0.0f);
  manager().globalSoundsVolume = 1;
  manager().globalVolume = 0.5f;
  // Changed global volumes reach a sound that is already playing at the next update, not at the
  // assignment.
  Frames(1);
  EXPECT_EQ(a->audioSource()->volume, 0.5f);
}

TEST_F(SoundManagerTest, AMissingClipIsLoggedAndGivesASilentRecord) {
  engine::LogCapture log;
  const int id = SoundManager::PlaySound(world, nullptr);
  EXPECT_TRUE(log.Contains(engine::Severity::Error,
                           "Sound Manager: Audio clip is null, cannot play music"));
  // Even without a clip the caller gets an id with a record behind it, so code that looks the
  // record up and uses it needs no special case. An id that was not handed out gives null instead.
  ASSERT_NE(SoundManager::GetSoundAudio(world, id), nullptr);
  Frames(2);
  EXPECT_FALSE(SoundManager::GetSoundAudio(world, id)->playing());
  EXPECT_EQ(SoundManager::GetAudio(world, 12345), nullptr);
}

TEST_F(SoundManagerTest, FadesWaitInGameTime) {
  const int id = SoundManager::PlayMusic(world, song);
  world.SetTimeScale(0);
  // Three seconds of frames at time scale 0 leave the fade at its very start; once time runs again
  // it needs its full second.
  Seconds(3);
  EXPECT_EQ(SoundManager::GetAudio(world, id)->volume, 0.0f);
  world.SetTimeScale(1);
  Seconds(1.05);
  EXPECT_FLOAT_EQ(SoundManager::GetAudio(world, id)->volume, 0.5f);
}

TEST_F(SoundManagerTest, DuplicateSwitchReturnsThePlayingRecord) {
  auto& m = manager();
  m.Init();
  m.ignoreDuplicateSounds = true;
  const int a = SoundManager::PlaySound(world, song);
  // The first song is still playing, so the same clip gives back its id. The switch goes by clip:
  // another clip gets a record of its own.
  EXPECT_EQ(SoundManager::PlaySound(world, song), a);
  EXPECT_NE(SoundManager::PlaySound(world, other), a);
  m.ignoreDuplicateMusic = true;
  const int music = SoundManager::PlayMusic(world, other);
  EXPECT_EQ(SoundManager::PlayMusic(world, other), music);
  // New music normally stops the music before it, so the repeat has to be recognised before that
  // step, or the record handed back would be fading out.
  EXPECT_FALSE(SoundManager::GetAudio(world, music)->stopping());  // not stopped by the repeat
}

TEST_F(SoundManagerTest, ASoundOnASceneObjectIsPositional) {
  auto& car = world.CreateObject("Car");
  const int id = SoundManager::PlaySound(world, song, 1, false, &car);
  Audio* a = SoundManager::GetSoundAudio(world, id);
  EXPECT_EQ(a->sourceTransform(), &car);
  // The source sits on the car itself and not on the manager's object, so the sound is placed
  // where the car is.
  ASSERT_NE(car.GetComponent<engine::AudioSource>(), nullptr);
  EXPECT_EQ(car.GetComponent<engine::AudioSource>()->spatialBlend, 1.0f);
  a->Set3DDistances(2, 40);
  EXPECT_EQ(car.GetComponent<engine::AudioSource>()->minDistance, 2.0f);
  EXPECT_EQ(car.GetComponent<engine::AudioSource>()->maxDistance, 40.0f);
  world.DestroyImmediate(car);  // the record goes silent with its object
  // The record outlives the source that went with the car, and an update passes before it is asked
  // about it.
  Frames(1);
  EXPECT_EQ(a->audioSource(), nullptr);
  EXPECT_FALSE(a->playing());
}

TEST_F(SoundManagerTest, SetVolumeFadesAndClamps) {
  const int id = SoundManager::PlayMusic(world, song);
  Seconds(1.1);
  Audio* a = SoundManager::GetAudio(world, id);
  // Starts from the settled 0.5 and is clamped to 1, unlike the horn and interface sounds, which
  // may go to 2. Over 0.5 s the halfway value is 0.5 + 0.5 / 2 = 0.75.
  a->SetVolume(3, 0.5f);
  EXPECT_EQ(a->targetVolume, 1.0f);
  Seconds(0.25);
  EXPECT_NEAR(a->volume, 0.75f, 0.02f);
  Seconds(0.3);
  EXPECT_FLOAT_EQ(a->volume, 1.0f);
  // The fade length given to `SetVolume` serves one fade; -1 marks that none is set, so the next
  // call falls back to the record's own length.
  EXPECT_EQ(a->tempFadeSeconds, -1.0f);
  a->SetVolume(0.2f);  // a fall takes the fade-in length (1 s)
  Seconds(0.5);
  // Halfway from 1 down to 0.2: 1 - 0.8 / 2 = 0.6.
  EXPECT_NEAR(a->volume, 0.6f, 0.02f);
}

}  // namespace
