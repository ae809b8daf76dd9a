// Levels played by the built-in driver on real physics, headless, checked through what the
// game saves and shows, as a player would see them.
#include <gtest/gtest.h>

#include "game/autopilot_fixture.h"
#include "game/spawn_handler.h"
#include "platform/vehicle.h"

namespace {

TEST_F(AutopilotTest, DrivingTestOnePassesBetweenTheCones) {
  engine::Random::InitState(3);
  world.prefs().SetInt("SelectedDrivingTest", 1);
  AddDriver();
  Load(2);
  EXPECT_EQ(PlayUntilEnd(90), "levelcompleteScreen");
  EXPECT_EQ(Pref("UnlockedDrivingTest"), 2);
  EXPECT_EQ(Pref("Total_Coins"), 250 + 100);
  EXPECT_EQ(Pref("Total_XP"), 500);
  EXPECT_EQ(log.Count(engine::Severity::Info, "Hurdle Gameobject name is :"), 0);
}

// It takes the wheel when the call ends: a few seconds in when it skips, after the last of
// the eleven lines when it hears the call out.
TEST_F(AutopilotTest, SkipsTheMissionCallUnlessItHearsItOut) {
  struct Case {
    bool hearsCallOut;
    double earliest;
    double latest;
  };
  for (const Case c : {Case{false, 3, 6}, Case{true, 45.9, 47}}) {
    SCOPED_TRACE(c.hearsCallOut ? "heard out" : "skipped");
    world.prefs().SetInt("SelectedMission", 1);
    AddDriver().hearsCallOut = c.hearsCallOut;
    Load(4);
    double ended = 0;
    while (ended < 60 && Shown("ConversationPanelWindow")) {
      world.Frame(kFrame);
      ended += kFrame;
    }
    EXPECT_GE(ended, c.earliest);
    EXPECT_LE(ended, c.latest);
    EXPECT_TRUE(Shown("BikeControlBtns"));
    world.DestroyImmediate(*world.Find("Autopilot"));
  }
}

// A run along the row of cones on the right: the first one fails the level, the rest of the
// row changes nothing.
TEST_F(AutopilotTest, DrivingIntoTheConesFailsTheLevelOnce) {
  world.prefs().SetInt("SelectedDrivingTest", 1);
  world.prefs().SetInt("Total_XP", 1000);
  Load(2);
  Frames(1);  // the spawner sets the car at the start
  auto* taxi = world.FindObjectOfType<game::SpawnHandler>()->taxi.get();
  // In line with the right-hand cones instead of between the rows.
  const auto& t = taxi->transform();
  taxi->transform().SetPosition(t.position() + t.right() * 3.2f);
  taxi->GetComponent<engine::Vehicle>()->controls.throttle->SetPressed(true);

  EXPECT_EQ(PlayUntilEnd(20), "levelfailScreen");
  EXPECT_EQ(log.Count(engine::Severity::Error, "Level Failed"), 1);
  EXPECT_GE(log.Count(engine::Severity::Info, "Hurdle Gameobject name is :Cone"), 2);
  EXPECT_EQ(Pref("Total_XP"), 1000 - 200);
}

}  // namespace
