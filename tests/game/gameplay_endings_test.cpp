/*
 * Ends levels by calling LevelComplete and LevelFailed directly, then steps the clock to see what
 * is saved at once and what waits. Coins, unlocks and the XP penalty reach the store inside the
 * call; the end screen and its sound follow two seconds later, or five after a driving test, whose
 * licence is shown for the first three. The first ending called decides the level and later ones
 * change nothing. The delays run on scaled time, so a pause holds them.
 */
#include <gtest/gtest.h>

#include "game/gameplay_fixture.h"

using game::GamePlayScript;

namespace {

// The coins and the unlock are saved the moment the level completes, so a game stopped during
// the delay keeps them; the sound and the screen still wait the two seconds.
TEST_F(GamePlayTest, CompletingAMissionSavesAtOnceAndShowsTheScreenAfterTwoSeconds) {
  world.prefs().SetInt("SelectedMission", 2);
  world.prefs().SetInt("UnlockedMission", 2);
  world.prefs().SetInt("Total_Coins", 40);
  auto& c = Load(4);
  // Music has to be playing before the level ends, so that the last check can show it was paused
  // by the ending.
  const int music = game::SoundManager::PlayMusic(world, c.gpSound);
  c.LevelComplete();
  EXPECT_EQ(Pref("Total_Coins"), 240);
  EXPECT_EQ(Pref("UnlockedMission"), 3);
  // The checks at 1.9 and 2.1 seconds bracket the two-second delay, leaving a tenth on each side
  // for the frame steps.
  Seconds(1.9);
  EXPECT_EQ(Heard(c.levelcompleteSound), nullptr);
  EXPECT_FALSE(Shown("levelcompleteScreen"));
  Seconds(0.2);
  EXPECT_EQ(Pref("Total_Coins"), 240);
  EXPECT_EQ(Pref("UnlockedMission"), 3);
  EXPECT_TRUE(Shown("levelcompleteScreen"));
  EXPECT_FALSE(Shown("TimerPanel"));
  ASSERT_NE(Heard(c.levelcompleteSound), nullptr);
  EXPECT_EQ(Heard(c.levelcompleteSound)->audioType, game::Audio::AudioType::Sound);
  EXPECT_EQ(world.timeScale(), 1);  // time keeps running on the complete screen
  EXPECT_TRUE(game::SoundManager::GetAudio(world, music)->paused());
}

struct UnlockCase {
  int mode;
  const char* selectedKey;
  const char* unlockedKey;
  int selected;
  int unlocked;
  int expectedUnlocked;
};

// Each row runs as its own test with a new world, so no counter carries over from the row before.
class UnlockTest : public GamePlayTest, public ::testing::WithParamInterface<UnlockCase> {};

TEST_P(UnlockTest, OnlyTheNewestLevelUnlocksTheNext) {
  const auto& p = GetParam();
  world.prefs().SetInt(p.selectedKey, p.selected);
  if (p.unlocked != 0) world.prefs().SetInt(p.unlockedKey, p.unlocked);  // 0: none saved
  auto& c = Load(p.mode);
  c.LevelComplete();
  // Outlasts the longest ending, three seconds of licence plus two of delay, so a second raise of
  // the counter anywhere along the way would show up here.
  Seconds(6);
  EXPECT_EQ(Pref(p.unlockedKey, 1), p.expectedUnlocked);
}

// Finishing a level behind the counter leaves it alone: level 1 with 3 unlocked stays at 3. The
// last level still raises it, so it can stand one past the end, 11 for missions and 4 for driving
// tests. A saved 999 counts as 10: finishing mission 10 then writes 11, but finishing mission 3
// writes nothing and 999 stays in the store. A saved -1 counts as 1, so mission 1 gives 2.
INSTANTIATE_TEST_SUITE_P(
    Levels, UnlockTest,
    ::testing::Values(UnlockCase{4, "SelectedMission", "UnlockedMission", 1, 0, 2},  // fresh
                      UnlockCase{4, "SelectedMission", "UnlockedMission", 1, 3, 3},  // replay
                      UnlockCase{4, "SelectedMission", "UnlockedMission", 10, 10, 11},
                      UnlockCase{2, "SelectedDrivingTest", "UnlockedDrivingTest", 3, 3, 4},
                      UnlockCase{2, "SelectedDrivingTest", "UnlockedDrivingTest", 1, 2, 2},
                      UnlockCase{1, "SelectedMission", "UnlockedMission", 1, 1, 1},  // free
                      // Counters out of range read as the nearest there is.
                      UnlockCase{4, "SelectedMission", "UnlockedMission", 1, -1, 2},
                      UnlockCase{4, "SelectedMission", "UnlockedMission", 10, 999, 11},
                      UnlockCase{4, "SelectedMission", "UnlockedMission", 3, 999, 999},
                      UnlockCase{2, "SelectedDrivingTest", "UnlockedDrivingTest", 1, -7, 2}));

TEST_F(GamePlayTest, PassingADrivingTestShowsItsLicenceThenPays) {
  world.prefs().SetInt("SelectedDrivingTest", 2);
  auto& c = Load(2);
  Frames(1);
  c.LevelComplete();
  EXPECT_TRUE(Shown("advanceDrivingLicense"));
  EXPECT_FALSE(Shown("beginnerDrivingLicense"));
  Seconds(2.9);
  EXPECT_TRUE(Shown("advanceDrivingLicense"));
  Seconds(0.2);
  EXPECT_FALSE(Shown("advanceDrivingLicense"));
  EXPECT_EQ(Pref("Total_Coins"), 200);  // saved when the test was passed
  // Nothing was saved for the unlock, so it counts as 1, and passing test 2 moves it up by one
  // step to 2, not to 3.
  EXPECT_EQ(Pref("UnlockedDrivingTest"), 2);
  Seconds(1.8);
  EXPECT_FALSE(Shown("levelcompleteScreen"));
  Seconds(0.2);
  EXPECT_EQ(Pref("Total_Coins"), 200);
  EXPECT_TRUE(Shown("levelcompleteScreen"));
  EXPECT_TRUE(Shown("nextlevelbtn"));
}

// Test 3 has no successor, so the complete screen comes up without the button; the test above,
// with test 2, is the counterpart that keeps it.
TEST_F(GamePlayTest, TheLastDrivingTestHidesTheNextLevelButton) {
  world.prefs().SetInt("SelectedDrivingTest", 3);
  auto& c = Load(2);
  c.LevelComplete();
  EXPECT_TRUE(Shown("proDrivingLicense"));
  Seconds(5.1);
  EXPECT_TRUE(Shown("levelcompleteScreen"));
  EXPECT_FALSE(Shown("nextlevelbtn"));
}

// Career mode starts in the driving view, so the hidden controls are the work of LevelFailed. The
// penalty is 500 - 200 = 300 before any time passes. Time must keep running until the screen is
// up, because the two-second delay is measured on the clock that the ending then stops.
TEST_F(GamePlayTest, FailingTakesXpAtOnceThenStopsTimeAndAudio) {
  world.prefs().SetInt("Total_XP", 500);
  auto& c = Load(3);
  Frames(1);  // the spawner starts its own countdown on the first frame
  c.StartTimer(80);
  Frames(1);
  c.LevelFailed();
  EXPECT_EQ(Pref("Total_XP"), 300);
  EXPECT_FALSE(Shown("gpButtons"));
  EXPECT_FALSE(Shown("BikeControlBtns"));  // the controls themselves, not an empty panel
  EXPECT_FALSE(Shown("TimerPanel"));
  Seconds(1.9);
  EXPECT_FALSE(Shown("levelfailScreen"));
  EXPECT_EQ(world.timeScale(), 1);
  Seconds(0.2);
  EXPECT_TRUE(Shown("levelfailScreen"));
  EXPECT_EQ(world.timeScale(), 0);
  EXPECT_TRUE(world.app().audioPaused);
  ASSERT_NE(Heard(c.levelfailedSound), nullptr);
  EXPECT_EQ(Heard(c.levelfailedSound)->audioType, game::Audio::AudioType::Sound);
}

TEST_F(GamePlayTest, ALevelEndsOnceTheFirstEndingWins) {
  world.prefs().SetInt("Total_XP", 1000);
  world.prefs().SetInt("SelectedMission", 1);
  auto& c = Load(4);
  c.LevelComplete();
  c.LevelFailed();  // a crash just after the last drop-off
  c.LevelComplete();
  Seconds(3);
  EXPECT_EQ(Pref("Total_XP"), 1000);
  EXPECT_EQ(Pref("Total_Coins"), 100);  // one award
  EXPECT_TRUE(Shown("levelcompleteScreen"));
  EXPECT_FALSE(Shown("levelfailScreen"));
  EXPECT_EQ(world.timeScale(), 1);

  // Loading builds a new controller that can end again, while the store carries over: the 1000 XP
  // left by the first half becomes 800. The reference c belongs to the replaced scene and must not
  // be used from here on.
  auto& next = Load(3);
  next.LevelFailed();
  next.LevelFailed();
  next.LevelComplete();
  Seconds(3);
  EXPECT_EQ(Pref("Total_XP"), 800);  // 200 taken once
  EXPECT_TRUE(Shown("levelfailScreen"));
  EXPECT_FALSE(Shown("levelcompleteScreen"));
}

// The countdown of one second expires halfway through the two-second delay. Its call to
// LevelFailed arrives after the level is already complete, so it is logged and dropped.
TEST_F(GamePlayTest, CountdownRunningOutDuringTheCompleteDelayDoesNotFailTheLevel) {
  auto& c = Load(4);
  Frames(1);  // the spawner starts its own countdown on the first frame
  c.StartTimer(1);
  c.LevelComplete();
  Seconds(3);
  EXPECT_TRUE(Shown("levelcompleteScreen"));
  EXPECT_FALSE(Shown("levelfailScreen"));
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "LevelFailed ignored"));
}

// Only running time counts: 1 second before the pause and 0.9 after it make 1.9, still short of
// two, and the next 0.2 pass it. The thirty paused seconds add just 0.3 ms.
TEST_F(GamePlayTest, PauseStretchesTheEndingDelays) {
  auto& c = Load(4);
  c.LevelComplete();
  Seconds(1);
  c.Pause();
  Seconds(30);
  EXPECT_FALSE(Shown("levelcompleteScreen"));
  c.Resume();
  Seconds(0.9);
  EXPECT_FALSE(Shown("levelcompleteScreen"));
  Seconds(0.2);
  EXPECT_TRUE(Shown("levelcompleteScreen"));
}

}  // namespace
