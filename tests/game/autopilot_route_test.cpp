#include "game/autopilot_route.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::Vec3;
using game::LaneSide;
using game::PlanRoute;
using game::RoadGraph;
using game::RouteTracker;

namespace {

constexpr float kLane = 2.5f;
constexpr float kReach = 9;

// Three by three junctions 70 m apart: four blocks, roads along x and z at 0, 70 and 140.
RoadGraph Grid() {
  RoadGraph g;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) g.nodes.emplace_back(70.0f * i, 0, 70.0f * j);
  }
  g.neighbours.resize(g.nodes.size());
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      if (i > 0) g.AddEdge(j * 3 + i - 1, j * 3 + i);
      if (j > 0) g.AddEdge((j - 1) * 3 + i, j * 3 + i);
    }
  }
  return g;
}

Vec3 Dir(const Vec3& a, const Vec3& b) {
  return glm::normalize(b - a);
}

TEST(AutopilotRouteTest, RoutesKeepToTheLaneNeverTurnBackAndArriveWithTheStopOnTheLaneSide) {
  const RoadGraph g = Grid();
  struct Case {
    const char* name;
    Vec3 from, heading, to;
    float minLength, maxLength;
  };
  // The car starts on the road x = 70 between z = 0 and z = 70, on its lane (+x of +z).
  const Case cases[] = {
      {"stop ahead on its own lane", {72.5f, 0, 10}, {0, 0, 1}, {72.5f, 0, 50}, 39, 41},
      // Only round a block: it may not turn back at the junction.
      {"stop behind it", {72.5f, 0, 50}, {0, 0, 1}, {72.5f, 0, 10}, 200, 300},
      // On the other side of the road: it comes back along that side's lane.
      {"stop ahead across the road", {72.5f, 0, 10}, {0, 0, 1}, {67.5f, 0, 50}, 300, 400},
      {"stop off the roads", {72.5f, 0, 10}, {0, 0, 1}, {300, 0, 300}, 360, 380},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto route = PlanRoute(g, kLane, kReach, c.from, c.heading, c.to);
    ASSERT_GE(route.size(), 2u);
    EXPECT_EQ(route.front(), c.from);
    EXPECT_EQ(route.back(), c.to);
    const float length = game::RouteLength(route);
    EXPECT_GE(length, c.minLength);
    EXPECT_LE(length, c.maxLength);
    for (size_t i = 2; i < route.size(); ++i) {
      const Vec3 before = Dir(route[i - 2], route[i - 1]);
      const Vec3 after = Dir(route[i - 1], route[i]);
      EXPECT_GT(glm::dot(before, after), -0.2f) << "turns back at point " << i - 1;
    }
    if (c.to.x < 200) {
      // The last stretch runs along the road with the stop on its lane side.
      const Vec3 last = Dir(route[route.size() - 2], route.back());
      EXPECT_GT(glm::dot(c.to - Vec3(70, 0, c.to.z), LaneSide(last)), 0);
    }
  }
}

// A way the driver keeps off (one that stayed shut) is left for another while there is one;
// with none, the shortest way it is.
TEST(AutopilotRouteTest, AWayKeptOffIsLeftForAnotherWhileThereIsOne) {
  const RoadGraph g = Grid();
  // On x = 70 heading +z; the stop is on the road z = 140, east of the corner at (70, 140).
  const Vec3 from{72.5f, 0, 10}, heading{0, 0, 1}, to{100, 0, 137.5f};
  struct Case {
    const char* name;
    std::vector<game::RoadStep> avoid;
    std::vector<int> nodes;
  };
  const Case cases[] = {
      {"nothing kept off", {}, {4, 7, 8}},
      // No turning back at (70, 140): round by the west block.
      {"straight on kept off", {{4, 7}}, {4, 3, 6, 7, 8}},
      {"every way on kept off", {{4, 7}, {4, 3}, {4, 5}}, {4, 7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> nodes;
    const auto route = PlanRoute(g, kLane, kReach, from, heading, to, c.avoid, &nodes);
    EXPECT_EQ(nodes, c.nodes);
    ASSERT_FALSE(route.empty());
    EXPECT_EQ(route.back(), to);
  }
}

TEST(AutopilotRouteTest, TheTrackerFollowsProgressAndSeesTheTurnComing) {
  RouteTracker t;
  t.Reset({Vec3(0, 0, 0), Vec3(0, 0, 50), Vec3(30, 0, 50)});
  EXPECT_FLOAT_EQ(t.remaining(), 80);

  EXPECT_NEAR(t.Update(Vec3(1, 0, 20)), 1, 1e-4f);
  EXPECT_NEAR(t.remaining(), 60, 1e-3f);
  const Vec3 ahead = t.PointAhead(40);  // round the corner
  EXPECT_NEAR(ahead.x, 10, 1e-3f);
  EXPECT_NEAR(ahead.z, 50, 1e-3f);

  const auto turn = t.NextTurn(40, 45);
  ASSERT_TRUE(turn.has_value());
  EXPECT_NEAR(turn->degrees, 90, 0.5f);
  EXPECT_NEAR(turn->distance, 30, 1e-3f);
  EXPECT_FALSE(t.NextTurn(20, 45).has_value()) << "the corner is 30 m away";

  // Past the end it stays at the end.
  t.Update(Vec3(40, 0, 50));
  EXPECT_NEAR(t.remaining(), 0, 1e-4f);
  EXPECT_EQ(t.PointAhead(10), Vec3(30, 0, 50));
}

}  // namespace
