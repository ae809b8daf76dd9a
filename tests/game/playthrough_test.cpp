// Whole levels played through by the built-in driver: minutes of game time each, on real
// physics with the traffic, checked through what the game saves and shows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/autopilot_fixture.h"
#include "game/traffic_driver.h"
#include "platform/path.h"

using game::GamePlayScript;

namespace {

using PlaythroughTest = AutopilotTest;

// Mission 2 leaves the least time after a call heard to its end: 74 s for two customers.
TEST_F(PlaythroughTest, MissionsCompleteWithinTheirTimeWithTheCallSkippedOrHeardOut) {
  struct Case {
    int mission;
    uint64_t seed;
    bool hearsCallOut;
  };
  for (const Case c : {Case{1, 1, false}, Case{5, 2, false}, Case{2, 3, true}}) {
    SCOPED_TRACE("mission " + std::to_string(c.mission) +
                 (c.hearsCallOut ? ", call heard out" : ", call skipped"));
    engine::Random::InitState(c.seed);
    world.prefs().SetInt("SelectedMission", c.mission);
    world.prefs().SetInt("UnlockedMission", c.mission);
    world.prefs().SetInt("Total_Coins", 0);
    world.prefs().SetInt("Total_XP", 0);
    AddDriver().hearsCallOut = c.hearsCallOut;
    auto& controller = Load(4);
    ASSERT_EQ(controller.currentMode, GamePlayScript::GameMode::MissionMode);
    const float limit = game::GameConstants::missionsTime[static_cast<size_t>(c.mission - 1)];

    // The level may end no later than its countdown allows (plus the 2 s of the last stop).
    EXPECT_EQ(PlayUntilEnd(limit + 5), "levelcompleteScreen");
    EXPECT_GT(Timer().timeVal, 0) << "completed with the countdown run out";
    EXPECT_EQ(Pref("UnlockedMission"), c.mission + 1);
    EXPECT_EQ(Pref("Total_Coins"), 100 * c.mission);
    // With no XP to lose on the way, a traffic touch takes nothing: the award stands whole.
    EXPECT_EQ(Pref("Total_XP"), 300);
    EXPECT_FALSE(log.Contains(engine::Severity::Error, "Level Failed"));
    world.DestroyImmediate(*world.Find("Autopilot"));
  }
}

TEST_F(PlaythroughTest, FreeRidePaysForAPickUpAndThenADelivery) {
  engine::Random::InitState(5);
  AddDriver();
  Load(1);
  const auto awards = PlayNotingAwards(200, 2);
  ASSERT_EQ(awards.size(), 2u) << "fewer than two paid stops in 200 s";
  for (const auto& a : awards) {
    EXPECT_GE(a.coins, 50);
    EXPECT_LE(a.coins, 99);
  }
  // The pick-up sends the driver to an address; the delivery there pays again.
  EXPECT_EQ(awards[0].xp, 100);
  EXPECT_TRUE(awards[0].destinationWaiting);
  EXPECT_FALSE(awards[1].destinationWaiting);
  EXPECT_GE(awards[1].xp, 50);  // 100, less 50 if it brushed a car on the way
}

// On this city a ride starts into a jam at a junction: the driver waits on a car that waits,
// through others, on the driver. It stands back, lets them through and, when its way stays
// shut, takes another; it used to back off and come back for as long as the run lasted.
TEST_F(PlaythroughTest, FreeRideGetsOutOfAJamThatWaitsOnTheDriver) {
  engine::Random::InitState(10);
  AddDriver();
  Load(1);
  const auto awards = PlayNotingAwards(240, 1);
  EXPECT_EQ(awards.size(), 1u) << "no paid stop in 240 s";
  EXPECT_GE(log.Count(engine::Severity::Info, "held up; backing off"), 1) << "no jam on the way";
}

// A car stands nose-on beside the driver's middle, as one waiting to cross the junction the
// driver stands in: it is not in the way ahead, so the driver goes; both used to wait.
TEST_F(PlaythroughTest, ACarBesideTheDriverIsNoReasonToWait) {
  engine::Random::InitState(5);
  auto& pilot = AddDriver();
  Load(1);
  for (int i = 0; i < 1200 && pilot.activity().rfind("driving to", 0) != 0; ++i) Frames(1);
  ASSERT_EQ(pilot.activity().rfind("driving to", 0), 0u) << pilot.activity();
  ASSERT_GE(pilot.plannedPath().size(), 2u);
  auto* taxi = world.FindGameObjectsWithTag("Player").front();
  const engine::Vec3 start = taxi->transform().position();
  engine::Vec3 along = pilot.plannedPath()[1] - pilot.plannedPath()[0];
  along.y = 0;
  along = glm::normalize(along);
  const engine::Vec3 side(along.z, 0, -along.x);

  auto* car = world.Find("TrafficCar0");
  ASSERT_NE(car, nullptr);
  car->GetComponent<engine::PathFollower>()->SetEnabled(false);
  car->GetComponent<game::TrafficDriver>()->SetEnabled(false);
  // Its nose 0.2 m clear of the driver's side, a little ahead of the driver's middle.
  car->transform().SetPosition(start + side * 3.3f + along * 0.3f);
  car->transform().SetRotation(glm::angleAxis(std::atan2(-side.x, -side.z), engine::Vec3(0, 1, 0)));
  ASSERT_GT(glm::dot(car->transform().forward(), -side), 0.99f) << "facing the driver";
  Seconds(8);
  engine::Vec3 moved = taxi->transform().position() - start;
  moved.y = 0;
  EXPECT_GT(glm::length(moved), 8) << pilot.activity();
}

TEST_F(PlaythroughTest, CareerRideIsDeliveredInsideItsCountdown) {
  engine::Random::InitState(5);
  AddDriver();
  Load(3);
  // The first order's countdown is drawn afresh each time and may be short for a customer
  // far away; a player who runs out of time restarts, and so does the driver here.
  std::vector<Award> awards;
  for (int attempt = 0; attempt < 4 && awards.empty(); ++attempt) {
    awards = PlayNotingAwards(240, 1);
    if (!awards.empty()) break;
    ASSERT_TRUE(Shown("levelfailScreen")) << "neither paid nor failed in 240 s";
    EXPECT_TRUE(log.Contains(engine::Severity::Info, "In Start Timer"));
    game::GamePlayScript::_instance->Restart();
    ASSERT_EQ(SceneAfterLoad(), "_GamePlay");
  }
  ASSERT_EQ(awards.size(), 1u) << "no delivery paid in four tries";
  EXPECT_GE(awards[0].coins, 50);
  EXPECT_LE(awards[0].coins, 99);
  EXPECT_EQ(awards[0].xp, 200);
  EXPECT_FALSE(Shown("levelfailScreen"));
  EXPECT_FALSE(game::GamePlayScript::_instance->levelEnded());
}

}  // namespace
