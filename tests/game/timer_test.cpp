/*
 * Checks the level countdown through the controller that Load returns, reading back what the
 * player sees: the panel, its label, the fail screen and the saved XP. Load(1) starts no countdown
 * by itself, so the tests that need one call StartTimer after loading. The clock only moves when a
 * test steps frames, so times are exact to within a frame.
 */
#include <gtest/gtest.h>

#include "game/gameplay_fixture.h"

namespace {

TEST_F(GamePlayTest, StartShowsThePanelAtOnceAndCountsDownInWholeSeconds) {
  auto& c = Load(1);
  Frames(1);
  EXPECT_EQ(LabelText("TimerText"), "15");
  c.StartTimer(100);
  EXPECT_TRUE(Shown("TimerPanel"));
  EXPECT_EQ(LabelText("TimerText"), "15");  // the previous number until the next frame
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "In Start Timer"));
  Frames(1);
  // One frame takes 100 just below itself and the fraction is dropped, so 99 shows at once; nine
  // seconds later just under 91 is left, shown as 90.
  EXPECT_EQ(LabelText("TimerText"), "99");
  Seconds(9);
  EXPECT_EQ(LabelText("TimerText"), "90");
}

TEST_F(GamePlayTest, StopKeepsOrHidesTheLastNumber) {
  auto& c = Load(1);
  c.StartTimer(30);
  Seconds(1);
  c.StopTimer(true);
  Seconds(5);
  EXPECT_TRUE(Shown("TimerPanel"));
  EXPECT_EQ(LabelText("TimerText"), "29");
  c.ResumeTimer();
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "In Resume Timer"));
  Seconds(1);
  EXPECT_EQ(LabelText("TimerText"), "28");
  c.StopTimer(false);
  EXPECT_FALSE(Shown("TimerPanel"));
}

TEST_F(GamePlayTest, RunningOutFailsTheLevelOnceAndHidesThePanel) {
  world.prefs().SetInt("Total_XP", 1000);
  auto& c = Load(1);
  c.StartTimer(2);
  Seconds(1.95);
  EXPECT_FALSE(c.levelEnded());
  Seconds(0.1);
  EXPECT_TRUE(c.levelEnded());
  EXPECT_FALSE(Shown("TimerPanel"));
  EXPECT_TRUE(Timer().once);
  // The failure costs 200 XP. Reading 800 again three seconds later shows it is taken once.
  EXPECT_EQ(Pref("Total_XP"), 800);
  Seconds(3);
  EXPECT_TRUE(Shown("levelfailScreen"));
  EXPECT_EQ(Pref("Total_XP"), 800);
}

TEST_F(GamePlayTest, ALongFrameShowsANegativeNumberInTheFailingFrame) {
  auto& c = Load(1);
  c.StartTimer(0.5f);
  world.Frame(1.6);
  // 0.5 - 1.6 leaves -1.1, cut towards zero to -1; rounding down would give -2.
  EXPECT_EQ(LabelText("TimerText"), "-1");
  EXPECT_TRUE(c.levelEnded());
}

TEST_F(GamePlayTest, StoppingAnExpiredTimerMakesItCallTheFailureAgain) {
  auto& c = Load(1);
  c.StartTimer(0.1f);
  Seconds(0.2);
  ASSERT_TRUE(c.levelEnded());
  // Counted as a difference, since the log may already hold such lines.
  const int before = log.Count(engine::Severity::Info, "LevelFailed ignored");
  c.StopTimer(true);  // clears the latch of the timer
  Frames(1);
  EXPECT_EQ(log.Count(engine::Severity::Info, "LevelFailed ignored"), before + 1);
  c.ResumeTimer();  // and so does a resume after the time is up
  Frames(1);
  EXPECT_EQ(log.Count(engine::Severity::Info, "LevelFailed ignored"), before + 2);
}

TEST_F(GamePlayTest, TimeScaleZeroFreezesTheCount) {
  auto& c = Load(1);
  c.StartTimer(10);
  Frames(1);
  world.SetTimeScale(0);
  Seconds(30);
  EXPECT_EQ(LabelText("TimerText"), "9");
  EXPECT_FALSE(c.levelEnded());
}

TEST_F(GamePlayTest, FreeModeAndDrivingTestsNeverCountDown) {
  for (int mode : {1, 2}) {
    auto& c = Load(mode);
    Seconds(20);
    EXPECT_FALSE(Shown("TimerPanel")) << mode;
    EXPECT_FALSE(c.levelEnded()) << mode;
  }
}

}  // namespace
