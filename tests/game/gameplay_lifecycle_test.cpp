/*
 * Follows the gameplay controller from scene load to departure: how it turns the menu's number and
 * the saved selections into a mode and level, how pause and resume treat time and audio, and how
 * Restart, Home and NextLevel leave. The mode travels in a static constant and the level in the
 * saved store, which is how a reloaded scene comes back to the same place. Departures pass through
 * a loading scene, so tests step frames with SceneAfterLoad before judging where they ended. A
 * load replaces the controller, so references to the old one end there.
 */
#include <gtest/gtest.h>

#include "game/gameplay_fixture.h"
#include "platform/ads/scripted_ads.h"
#include "platform/render.h"
#include "scenes/ads_scenes.h"

using game::GamePlayScript;
using Mode = game::GamePlayScript::GameMode;

namespace {

struct ModeCase {
  int number;
  Mode mode;
  bool drivingViewAtStart;  // everything but missions goes straight to driving
};

class ModeNumberTest : public GamePlayTest, public ::testing::WithParamInterface<ModeCase> {};

// The mode and time scale are settled as soon as the load returns, but the views are checked after
// one frame, since the scene is still being arranged until then. A mission shows the call where
// the other modes show the driving view, so a single flag and its negation cover both groups.
TEST_P(ModeNumberTest, CreationTurnsTheMenuNumberIntoTheSceneMode) {
  const auto& p = GetParam();
  auto& c = Load(p.number);
  EXPECT_EQ(c.currentMode, p.mode);
  EXPECT_EQ(world.timeScale(), 1);
  Frames(1);
  EXPECT_EQ(Shown("BikeControlBtns"), p.drivingViewAtStart);
  EXPECT_EQ(Shown("citymap"), p.drivingViewAtStart);
  EXPECT_EQ(Shown("BikeCamera"), p.drivingViewAtStart);
  EXPECT_EQ(Shown("ConversationPanelWindow"), !p.drivingViewAtStart);
  EXPECT_EQ(Shown("callingScene"), !p.drivingViewAtStart);
  EXPECT_EQ(Shown("ConversationDialogbox"), !p.drivingViewAtStart);  // the call has begun
  EXPECT_TRUE(Shown("map"));
  EXPECT_TRUE(world.app().screenNeverSleeps);
}

// The numbers 0 and 9 lie outside the menu's 1 to 4 and fall back to free mode.
INSTANTIATE_TEST_SUITE_P(
    AllNumbers, ModeNumberTest,
    ::testing::Values(ModeCase{1, Mode::FreeMode, true}, ModeCase{2, Mode::DrivingMode, true},
                      ModeCase{3, Mode::CareerMode, true}, ModeCase{4, Mode::MissionMode, false},
                      ModeCase{0, Mode::FreeMode, true}, ModeCase{9, Mode::FreeMode, true}));

TEST_F(GamePlayTest, DrivingTestTurnsTrafficOffAndShortensTheViewButShowsTheMapAgain) {
  Load(2);
  EXPECT_FALSE(Shown("traffic"));
  EXPECT_FALSE(Shown("waypointSystem"));
  EXPECT_FALSE(Shown("map"));  // hidden at creation...
  EXPECT_EQ(engine::Camera::Main(world)->farClipPlane, 300);
  EXPECT_FALSE(Shown("TimerPanel"));
  Frames(1);
  EXPECT_TRUE(Shown("map"));  // ...and shown again before the first frame
  EXPECT_FALSE(Shown("traffic"));
}

// With an empty store everything reads as 1 and no error is logged. A selection outside its range
// also becomes 1, not the nearest level: 57 gives mission 1 rather than 10. The first half must be
// checked before the second load, which replaces the controller and adds errors to the same log.
TEST_F(GamePlayTest, CreationReadsProgressWithDefaultsAndRejectsDamagedSelections) {
  auto& fresh = Load(4);
  EXPECT_EQ(fresh.unlockedMission, 1);
  EXPECT_EQ(fresh.selectedMission, 1);
  EXPECT_EQ(fresh.unlockedDrivingTest, 1);
  EXPECT_EQ(fresh.selectedDrivingTest, 1);
  EXPECT_EQ(log.ErrorCount(), 0);

  world.prefs().SetInt("UnlockedMission", 7);
  world.prefs().SetInt("SelectedMission", 57);
  world.prefs().SetInt("SelectedDrivingTest", 0);
  auto& damaged = Load(4);
  EXPECT_EQ(damaged.unlockedMission, 7);
  EXPECT_EQ(damaged.selectedMission, 1);
  EXPECT_EQ(damaged.selectedDrivingTest, 1);
  EXPECT_TRUE(log.Contains(engine::Severity::Error, "SelectedMission holds 57"));
  EXPECT_TRUE(log.Contains(engine::Severity::Error, "SelectedDrivingTest holds 0"));
  EXPECT_EQ(Pref("SelectedMission"), 57);  // the player's store is left as it is
}

TEST_F(GamePlayTest, PauseAlmostFreezesTimeAndResumeRestoresIt) {
  auto& c = Load(3);
  Frames(1);  // the spawner starts its own countdown on the first frame
  c.StartTimer(50);
  const int music = game::SoundManager::PlayMusic(world, c.gpSound);
  // An effect is started beside the music because Resume treats them differently: the music plays
  // on, while the effect is told to stop.
  const int effect = game::SoundManager::PlaySound(world, c.levelcompleteSound);
  Frames(1);
  c.Pause();
  EXPECT_DOUBLE_EQ(world.timeScale(), 0.00001);
  EXPECT_TRUE(Shown("pauseScreen"));
  EXPECT_TRUE(game::SoundManager::GetAudio(world, music)->paused());
  Seconds(60);
  EXPECT_EQ(LabelText("TimerText"), "49");  // a minute of pause moved the countdown by 0.6 ms
  c.Resume();
  EXPECT_EQ(world.timeScale(), 1);
  EXPECT_FALSE(Shown("pauseScreen"));
  EXPECT_NE(Heard(c.buttonclickSound), nullptr);
  EXPECT_TRUE(game::SoundManager::GetAudio(world, effect)->stopping());
  EXPECT_FALSE(game::SoundManager::GetAudio(world, music)->paused());
}

TEST_F(GamePlayTest, RestartLoadsTheSameLevelThroughTheLoadingScene) {
  world.prefs().SetInt("SelectedMission", 3);
  auto& c = Load(4);
  // A Ref turns empty once its object is destroyed, which lets the test prove the old controller
  // is gone without touching the dangling c.
  engine::Ref<GamePlayScript> first(&c);
  c.Pause();
  // Together with the pause, this gives Restart both a slowed clock and muted audio to undo; left
  // alone, they would carry into the next level.
  world.app().audioPaused = true;
  c.Restart();
  EXPECT_EQ(world.activeSceneName(), "LoadScreen");
  EXPECT_EQ(world.timeScale(), 1);
  EXPECT_FALSE(world.app().audioPaused);
  EXPECT_EQ(SceneAfterLoad(), "_GamePlay");
  auto* again = GamePlayScript::_instance.get();
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(first);  // a new controller, not the old one
  EXPECT_EQ(again->currentMode, Mode::MissionMode);
  EXPECT_EQ(again->selectedMission, 3);
}

TEST_F(GamePlayTest, HomeGoesToTheMenuAndMarksTheAdvert) {
  auto network = std::make_unique<engine::ScriptedDisplayAds>();
  // The pointer is taken before the move hands ownership to the world, and stays usable as long as
  // the world keeps the network.
  auto* ads = network.get();
  world.SetDisplayAds(std::move(network));
  world.app().reachableOverride = false;  // no placement on the failed screen takes it down
  scenes::BuildAdsManager(world).SetActive(true);
  Frames(1);
  auto& c = Load(1);
  ASSERT_EQ(ads->banners().size(), 1u);
  // Failing first leaves time at 0 and audio paused, so Home has real state to restore. The
  // asserts that follow confirm this, and that the banner is still alive, so its later destruction
  // can be put down to Home.
  c.LevelFailed();
  Seconds(2.1);
  ASSERT_EQ(world.timeScale(), 0);
  ASSERT_TRUE(world.app().audioPaused);
  ASSERT_FALSE(ads->banners()[0]->destroyed());
  c.Home();
  EXPECT_EQ(world.timeScale(), 1);
  EXPECT_FALSE(world.app().audioPaused);
  EXPECT_EQ(Pref("AdsShow"), 1);
  EXPECT_TRUE(ads->banners()[0]->destroyed());
  EXPECT_EQ(SceneAfterLoad(), "_MainMenu");
  EXPECT_FALSE(GamePlayScript::_instance);
}

struct NextCase {
  int mode;
  const char* key;
  int level;
  const char* expectedScene;
  int expectedStored;
};

class NextLevelTest : public GamePlayTest, public ::testing::WithParamInterface<NextCase> {};

// The selection is judged after the load has settled. In free and career mode no load starts, so
// SceneAfterLoad returns the current scene without stepping a frame.
TEST_P(NextLevelTest, GoesOnOrBackToTheMenuAfterTheLast) {
  const auto& p = GetParam();
  world.prefs().SetInt(p.key, p.level);
  auto& c = Load(p.mode);
  c.NextLevel();
  EXPECT_EQ(SceneAfterLoad(), p.expectedScene);
  EXPECT_EQ(Pref(p.key), p.expectedStored);
}

// Going on adds one to the saved selection: mission 9 stores 10 and reloads. From mission 10 or
// driving test 3 the menu opens and the selection stays put, so it never points past the last
// level.
INSTANTIATE_TEST_SUITE_P(
    Levels, NextLevelTest,
    ::testing::Values(NextCase{4, "SelectedMission", 3, "_GamePlay", 4},
                      NextCase{4, "SelectedMission", 9, "_GamePlay", 10},
                      NextCase{4, "SelectedMission", 10, "_MainMenu", 10},
                      NextCase{2, "SelectedDrivingTest", 2, "_GamePlay", 3},
                      NextCase{2, "SelectedDrivingTest", 3, "_MainMenu", 3},
                      NextCase{1, "SelectedMission", 2, "_GamePlay", 2},    // free: only clicks
                      NextCase{3, "SelectedMission", 2, "_GamePlay", 2}));  // career: the same

TEST_F(GamePlayTest, NextLevelInFreeModeStaysInTheScene) {
  auto& c = Load(1);
  c.NextLevel();
  EXPECT_NE(Heard(c.buttonclickSound), nullptr);
  // A few frames give a wrongly queued load the chance to replace the controller before the
  // instance is compared.
  Frames(3);
  EXPECT_EQ(GamePlayScript::_instance.get(), &c);
}

}  // namespace
