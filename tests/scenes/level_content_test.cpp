// The gameplay level as the scene builds it: missions that can be driven in their time, and
// the traffic on the city's loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/autopilot_route.h"
#include "game/game_constants.h"
#include "game/gameplay_fixture.h"
#include "game/road_graph.h"
#include "game/traffic_driver.h"
#include "platform/path.h"

using engine::Vec3;

namespace {

// By road as a driver reckons it: to the nearest junction, along the shortest way between
// junctions, and on to the place.
float RoadDistance(const game::RoadGraph& roads, Vec3 a, Vec3 b) {
  a.y = 0;
  b.y = 0;
  auto ground = [&roads](int j) {
    const Vec3 n = roads.nodes[static_cast<size_t>(j)];
    return Vec3(n.x, 0, n.z);
  };
  const int from = roads.NearestNode(a);
  const int to = roads.NearestNode(b);
  const auto route = roads.Route(from, to);
  EXPECT_FALSE(route.empty());
  float d = glm::distance(a, ground(from)) + glm::distance(ground(to), b);
  for (size_t i = 1; i < route.size(); ++i)
    d += glm::distance(ground(route[i - 1]), ground(route[i]));
  return d;
}

std::vector<Vec3> Positions(const std::vector<engine::GameObject*>& objects) {
  std::vector<Vec3> out;
  for (auto* o : objects) out.push_back(o->transform().position());
  return out;
}

class LevelContentTest : public GamePlayTest {
 protected:
  void SetUp() override {
    GamePlayTest::SetUp();
    Load(1);
  }
  const game::RoadNetwork& Network() { return *Obj("map")->GetComponent<game::RoadNetwork>(); }
  const game::RoadGraph& Roads() { return Network().roads; }
  // Mission `m`'s customers in the order they are served.
  std::vector<engine::GameObject*> Served(int m) {
    std::vector<engine::GameObject*> served;
    if (auto* layout = Obj("Missions")->Find("Mission" + std::to_string(m))) {
      for (auto* child : layout->children()) {
        if (child->CompareTag("Customer")) served.push_back(child);
      }
    }
    return served;
  }
};

// A player who drives unhurried, hears the call to its end and takes a moment at each stop.
constexpr float kEasyPace = 6.5f;    // metres per second
constexpr float kCall = 2 + 11 * 4;  // the ring, then eleven lines of four seconds
constexpr float kPerStop = 2.5f;

struct MissionCase {
  int mission;
  int customers;
};
constexpr MissionCase kMissions[] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 4},
                                     {6, 4}, {7, 5}, {8, 5}, {9, 6}, {10, 6}};

TEST_F(LevelContentTest, EveryMissionLeavesAQuarterOfItsClockFromAnyStart) {
  const auto& roads = Roads();
  const auto starts = Positions(Obj("TaxiSpawnPoints")->children());
  ASSERT_GE(starts.size(), 8u);  // rides do not all begin at one place
  const auto curbs = Positions(Obj("SpawnHandler")->children());
  for (const auto& [m, count] : kMissions) {
    SCOPED_TRACE("mission " + std::to_string(m));
    const auto served = Served(m);
    ASSERT_EQ(static_cast<int>(served.size()), count);
    for (auto* person : served) {
      auto* zone = person->Find("DropZone");
      ASSERT_NE(zone, nullptr);
      EXPECT_TRUE(zone->CompareTag("ReachPoint"));
    }
    const auto customers = Positions(served);

    // Each at a curb of its own.
    for (size_t i = 0; i < customers.size(); ++i) {
      EXPECT_TRUE(
          std::any_of(curbs.begin(), curbs.end(),
                      [&](const Vec3& c) { return glm::distance(c, customers[i]) < 1e-3f; }))
          << "customer " << i + 1;
      for (size_t j = 0; j < i; ++j) {
        EXPECT_GT(glm::distance(customers[i], customers[j]), 1.0f) << j + 1 << " and " << i + 1;
      }
    }

    float legs = 0;
    for (size_t i = 1; i < customers.size(); ++i) {
      legs += RoadDistance(roads, customers[i - 1], customers[i]);
    }
    float worst = 0;
    for (const auto& s : starts) worst = std::max(worst, RoadDistance(roads, s, customers[0]));
    const float metres = worst + legs;
    const float seconds = metres / kEasyPace + kCall + kPerStop * static_cast<float>(count);
    const float limit = game::GameConstants::missionsTime[static_cast<size_t>(m - 1)];
    EXPECT_LE(seconds, 0.75f * limit) << metres << " m";
  }
}

// One who keeps to the lane and never turns round goes round the block for a customer behind
// them or across the road; at the same pace they still make it, if with nothing to spare.
TEST_F(LevelContentTest, EveryMissionCanBeDrivenInItsTimeWithoutTurningRound) {
  const auto& network = Network();
  auto inLane = [&](const engine::Transform& car, const engine::GameObject& zone) {
    return game::RouteLength(game::PlanRoute(network.roads, network.laneOffset(), network.roadWidth,
                                             car.position(), car.forward(),
                                             zone.transform().position()));
  };
  const auto starts = Obj("TaxiSpawnPoints")->children();
  ASSERT_FALSE(starts.empty());
  for (const auto& [m, count] : kMissions) {
    SCOPED_TRACE("mission " + std::to_string(m));
    const auto served = Served(m);
    ASSERT_EQ(static_cast<int>(served.size()), count);
    std::vector<engine::GameObject*> zones;
    for (auto* person : served) {
      zones.push_back(person->Find("DropZone"));
      ASSERT_NE(zones.back(), nullptr);
      ASSERT_NE(zones.back()->Find("StopPose"), nullptr);
    }
    float worst = 0;
    for (auto* s : starts) worst = std::max(worst, inLane(s->transform(), *zones.front()));
    float metres = worst;
    // On from where each stop sets the car down.
    for (size_t i = 1; i < zones.size(); ++i) {
      metres += inLane(zones[i - 1]->Find("StopPose")->transform(), *zones[i]);
    }
    const float seconds = metres / kEasyPace + kCall + kPerStop * static_cast<float>(count);
    const float limit = game::GameConstants::missionsTime[static_cast<size_t>(m - 1)];
    EXPECT_LE(seconds, limit) << metres << " m";
  }
}

TEST_F(LevelContentTest, ThirtyCarsAndFiveLoopsWithASecondCarHalfALapBehind) {
  // A loop is known by where it begins.
  std::map<std::pair<float, float>, std::vector<engine::PathFollower*>> byLoop;
  for (int i = 0; i < 30; ++i) {
    const auto n = std::to_string(i);
    ASSERT_NE(Obj("Waypoint" + n), nullptr) << i;
    auto* car = Obj("TrafficCar" + n);
    ASSERT_NE(car, nullptr) << i;
    EXPECT_TRUE(car->CompareTag("Traffic"));
    auto* follower = car->GetComponent<engine::PathFollower>();
    ASSERT_NE(follower, nullptr) << i;
    ASSERT_FALSE(follower->points.empty()) << i;
    byLoop[{follower->points.front().x, follower->points.front().z}].push_back(follower);
  }
  EXPECT_EQ(Obj("TrafficCar30"), nullptr);
  EXPECT_EQ(Obj("traffic")->childCount(), 30);
  ASSERT_EQ(byLoop.size(), 25u);  // every block's loop has traffic
  int shared = 0;
  for (const auto& [loop, cars] : byLoop) {
    ASSERT_LE(cars.size(), 2u);
    if (cars.size() < 2) continue;
    ++shared;
    const float length = cars[0]->length();
    float gap = std::fmod(cars[0]->distance() - cars[1]->distance() + 2 * length, length);
    EXPECT_NEAR(gap, length / 2, 0.5f);
    EXPECT_FLOAT_EQ(cars[0]->gameObject().GetComponent<game::TrafficDriver>()->cruiseSpeed,
                    cars[1]->gameObject().GetComponent<game::TrafficDriver>()->cruiseSpeed);
  }
  EXPECT_EQ(shared, 5);
}

// As many cars as asked: one a loop first, then more on a loop spread evenly round it.
TEST_F(GamePlayTest, TheTrafficSettingSetsHowManyCarsDriveAndSpreadsThemRoundTheirLoops) {
  for (const int cars : {0, 7, 60}) {
    SCOPED_TRACE(cars);
    ASSERT_TRUE(world.settings().Set("traffic_cars", std::to_string(cars)));
    Load(1);
    EXPECT_EQ(Obj("traffic")->childCount(), cars);
    EXPECT_EQ(world.FindGameObjectsWithTag("Traffic").size(), static_cast<size_t>(cars));
    std::map<std::pair<float, float>, std::vector<engine::PathFollower*>> byLoop;
    for (int i = 0; i < cars; ++i) {
      auto* car = Obj("TrafficCar" + std::to_string(i));
      ASSERT_NE(car, nullptr) << i;
      auto* follower = car->GetComponent<engine::PathFollower>();
      byLoop[{follower->points.front().x, follower->points.front().z}].push_back(follower);
    }
    EXPECT_EQ(byLoop.size(), static_cast<size_t>(std::min(cars, 25)));
    for (const auto& [loop, on] : byLoop) {
      const float length = on[0]->length();
      for (size_t k = 1; k < on.size(); ++k) {
        const float gap = std::fmod(on[0]->distance() - on[k]->distance() + 2 * length, length);
        EXPECT_NEAR(gap, length * static_cast<float>(k) / static_cast<float>(on.size()), 0.5f);
      }
    }
  }
}

}  // namespace
