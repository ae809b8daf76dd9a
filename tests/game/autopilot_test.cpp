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
