// Whole levels played by the built-in driver on real physics, headless, checked through what
// the game saves and shows, as a player would see them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/autopilot.h"
#include "game/gameplay_fixture.h"
#include "game/spawn_handler.h"
#include "platform/vehicle.h"

using game::GamePlayScript;

namespace {

class AutopilotTest : public GamePlayTest {
 protected:
  // The driver sits at the device from the start, as the command line puts it.
  game::Autopilot& AddDriver() {
    auto& o = world.CreateObject("Autopilot");
    world.DontDestroyOnLoad(o);
    return o.AddComponent<game::Autopilot>();
  }

  // Plays until the level-complete or level-failed screen shows, or `seconds` have passed.
  // Returns the name of the screen that showed, or "" when neither did.
  std::string PlayUntilEnd(double seconds) {
    const int frames = static_cast<int>(seconds / kFrame);
    for (int i = 0; i < frames; ++i) {
      world.Frame(kFrame);
      if (Shown("levelcompleteScreen")) return "levelcompleteScreen";
      if (Shown("levelfailScreen")) return "levelfailScreen";
    }
    return "";
  }

  // Coins and XP of one award: what changed between two frames.
  struct Award {
    int coins;
    int xp;
    bool destinationWaiting;  // a delivery address is out after it
  };
  // Plays for `seconds`, noting every award as it lands.
  std::vector<Award> PlayNotingAwards(double seconds, size_t stopAfter) {
    std::vector<Award> awards;
    int coins = Pref("Total_Coins");
    int xp = Pref("Total_XP");
    const int frames = static_cast<int>(seconds / kFrame);
    for (int i = 0; i < frames && awards.size() < stopAfter; ++i) {
      world.Frame(kFrame);
      const int c = Pref("Total_Coins");
      const int x = Pref("Total_XP");
      if (c != coins || x != xp) {
        awards.push_back({c - coins, x - xp, world.Find("Destination") != nullptr});
        coins = c;
        xp = x;
      }
      if (Shown("levelfailScreen")) break;
    }
    return awards;
  }
};

TEST_F(AutopilotTest, MissionsOneAndFiveCompleteWithinTheirTime) {
  struct Case {
    int mission;
    uint64_t seed;
  };
  for (const Case c : {Case{1, 1}, Case{5, 2}}) {
    SCOPED_TRACE("mission " + std::to_string(c.mission));
    engine::Random::InitState(c.seed);
    world.prefs().SetInt("SelectedMission", c.mission);
    world.prefs().SetInt("UnlockedMission", c.mission);
    world.prefs().SetInt("Total_Coins", 0);
    world.prefs().SetInt("Total_XP", 0);
    AddDriver();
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

TEST_F(AutopilotTest, FreeRidePaysForAPickUpAndThenADelivery) {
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

TEST_F(AutopilotTest, CareerRideIsDeliveredInsideItsCountdown) {
  engine::Random::InitState(5);
  AddDriver();
  Load(3);
  const auto awards = PlayNotingAwards(240, 1);
  ASSERT_EQ(awards.size(), 1u) << "no delivery paid";
  EXPECT_GE(awards[0].coins, 50);
  EXPECT_LE(awards[0].coins, 99);
  EXPECT_EQ(awards[0].xp, 200);
  EXPECT_FALSE(Shown("levelfailScreen"));
  EXPECT_FALSE(game::GamePlayScript::_instance->levelEnded());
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
