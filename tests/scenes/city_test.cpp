/*
 * Checks that a city layout made from a seed is repeatable, can be driven and holds together once
 * built. Most tests read the plain data GenerateCity returns, while the last builds it into a
 * world with BuildCity and probes it with rays from above. Two helpers turn a position into an
 * answer: whether it falls in a building's footprint, and how far it is from the nearest road's
 * middle. Each test generates its own layout, so they share no state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine.h"
#include "platform/physics.h"
#include "scenes/city.h"

using engine::Vec3;
using scenes::CityLayout;
using scenes::GenerateCity;

namespace {

// Height plays no part: only x and z are compared with half the footprint. A margin widens it on
// every side, so a building 10 wide with margin 1 reaches 6 from its centre. A point exactly on
// the edge counts as outside.
bool Inside(const scenes::Building& b, const Vec3& p, float margin = 0) {
  const Vec3 d = glm::abs(p - b.center) - b.size * 0.5f - Vec3(margin);
  return d.x < 0 && d.z < 0;
}

// Distance on the ground from the nearest road centre line.
float FromRoadCentre(const CityLayout& city, const Vec3& p) {
  float best = 1e9f;
  for (const auto& [a, b] : city.roads.edges) {
    const Vec3 from = city.roads.nodes[static_cast<size_t>(a)];
    const Vec3 to = city.roads.nodes[static_cast<size_t>(b)];
    const Vec3 seg = to - from;
    // How far along the edge the closest point lies, 0 at one junction and 1 at the other. A place
    // past the end, say at 1.25, is clamped to 1 and measured to the junction itself. An edge
    // needs some length, or this divides by zero.
    const float t = std::clamp(glm::dot(p - from, seg) / glm::dot(seg, seg), 0.0f, 1.0f);
    const Vec3 q = from + seg * t;
    best = std::min(best, glm::distance(Vec3(p.x, 0, p.z), Vec3(q.x, 0, q.z)));
  }
  return best;
}

TEST(CityTest, ASeedGivesTheSameCityAndAnotherSeedAnother) {
  const auto a = GenerateCity(7);
  const auto b = GenerateCity(7);
  const auto c = GenerateCity(8);
  ASSERT_EQ(a.buildings.size(), b.buildings.size());
  for (size_t i = 0; i < a.buildings.size(); ++i) {
    EXPECT_EQ(a.buildings[i].center, b.buildings[i].center);
    EXPECT_EQ(a.buildings[i].size, b.buildings[i].size);
  }
  // Counts are compared first, so the loop indexes both lists only when they are equally long.
  bool differs = a.buildings.size() != c.buildings.size() || a.parks.size() != c.parks.size();
  for (size_t i = 0; !differs && i < a.buildings.size(); ++i) {
    differs = a.buildings[i].size != c.buildings[i].size;
  }
  EXPECT_TRUE(differs);
}

TEST(CityTest, EnoughPlacesToSpawnAndLoopsForTraffic) {
  const auto city = GenerateCity(3);
  EXPECT_GE(city.customerSpawnPoints.size(), 20u);
  EXPECT_GE(city.vehicleSpawnPoints.size(), 8u);
  EXPECT_GE(city.trafficLoops.size(), 10u);  // room for 20 to 40 cars, a few per loop
  EXPECT_FALSE(city.parks.empty());
}

TEST(CityTest, SpawnPointsAndLoopsSitWhereTheyBelong) {
  const auto city = GenerateCity(5);
  const float half = city.params.roadWidth / 2;
  for (const auto& v : city.vehicleSpawnPoints) {
    // The distance has no sign, so a car in the lane on either side of the centre line passes.
    EXPECT_NEAR(FromRoadCentre(city, v.position), city.laneOffset(), 1e-3f);
  }
  for (const auto& c : city.customerSpawnPoints) {
    const float d = FromRoadCentre(city, c.position);
    EXPECT_GT(d, half);                         // off the road
    EXPECT_LT(d, half + city.params.sidewalk);  // on the sidewalk
    for (const auto& b : city.buildings) EXPECT_FALSE(Inside(b, c.position));
    // Facing the road: a step forward is closer to it.
    const float yaw = glm::radians(c.yawDegrees);
    // Yaw 0 looks along +z and yaw 90 along +x.
    const Vec3 ahead = c.position + Vec3(std::sin(yaw), 0, std::cos(yaw));
    EXPECT_LT(FromRoadCentre(city, ahead), d);
  }
  for (const auto& loop : city.trafficLoops) {
    ASSERT_GE(loop.size(), 8u);  // enough points that the smooth path keeps to its lane
    for (const auto& p : loop) {
      EXPECT_NEAR(FromRoadCentre(city, p), city.laneOffset(), 1e-3f);
      for (const auto& b : city.buildings) EXPECT_FALSE(Inside(b, p, 1));
    }
  }
}

TEST(CityTest, EveryJunctionCanBeReachedByRoad) {
  const auto city = GenerateCity(1);
  const auto& g = city.roads;
  const int last = static_cast<int>(g.nodes.size()) - 1;
  const auto route = g.Route(0, last);
  ASSERT_FALSE(route.empty());
  EXPECT_EQ(route.front(), 0);
  EXPECT_EQ(route.back(), last);
  // Corner to corner on a grid is one junction per block each way, plus the start.
  EXPECT_EQ(route.size(), static_cast<size_t>(city.params.blocksX + city.params.blocksZ + 1));
  for (size_t i = 1; i < route.size(); ++i) {
    const auto& n = g.neighbours[static_cast<size_t>(route[i - 1])];
    // Each step of the route must follow a real edge, not jump between junctions.
    EXPECT_NE(std::find(n.begin(), n.end(), route[i]), n.end());
  }
  EXPECT_EQ(g.Route(4, 4), std::vector<int>{4});
  // A junction that does not exist gives an empty route, unlike a route to where one already
  // stands, which holds that one junction.
  EXPECT_TRUE(g.Route(0, 9999).empty());
  EXPECT_EQ(g.NearestNode(g.nodes[7] + Vec3(3, 0, -2)), 7);
}

TEST(CityTest, TheBuiltCityHasGroundRoadsAndSolidBuildings) {
  engine::World world;
  const auto city = GenerateCity(2);
  auto& root = world.CreateObject("City");
  scenes::BuildCity(world, city, root);
  world.Frame(0.02);
  const auto& road = city.vehicleSpawnPoints.front().position;
  auto hit = engine::Physics::Raycast(world, road + Vec3(0, 50, 0), Vec3(0, -1, 0), 100);
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->point.y, 0.0f, 0.01f);
  const auto& tower = city.buildings.front();
  // The ray starts 100 above the middle of the building, so it starts over the roof only if the
  // building is less than 200 high.
  hit = engine::Physics::Raycast(world, tower.center + Vec3(0, 100, 0), Vec3(0, -1, 0), 200);
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->point.y, tower.center.y + tower.size.y / 2, 0.01f);
}

}  // namespace
