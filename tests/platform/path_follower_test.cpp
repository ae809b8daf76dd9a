#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine.h"
#include "platform/path.h"
#include "support/frames.h"

using namespace engine;
using testing_support::StepFrames;

namespace {

// One frame of exactly one fixed step.
constexpr double kStep = 0.02;

// A 10 m square, 40 m round, driven at 10 m/s: 0.2 m a step.
class PathFollowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    car = &world.CreateObject("Car");
    follower = &car->AddComponent<PathFollower>();
    follower->points = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    follower->speed = 10;
  }
  void Steps(int n) { StepFrames(world, n, kStep); }
  Vec3 position() const { return car->transform().position(); }

  World world;
  GameObject* car = nullptr;
  PathFollower* follower = nullptr;
};

void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

struct AlongCase {
  int steps;
  Vec3 position;
  Vec3 forward;
  float distance;
};

TEST_F(PathFollowerTest, DrivesEachSegmentAtSpeedFacingTheWayItGoesAndWraps) {
  const AlongCase cases[] = {
      {25, {5, 0, 0}, {1, 0, 0}, 5},    // first segment
      {75, {10, 0, 5}, {0, 0, 1}, 15},  // round the first corner
      {125, {5, 0, 10}, {-1, 0, 0}, 25},
      {175, {0, 0, 5}, {0, 0, -1}, 35},  // the closing segment, last point back to first
      {225, {5, 0, 0}, {1, 0, 0}, 5},    // the next lap starts over
  };
  int done = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    Steps(c.steps - done);
    done = c.steps;
    ExpectNear(position(), c.position);
    ExpectNear(car->transform().forward(), c.forward);
    ExpectNear(car->transform().up(), {0, 1, 0});
    EXPECT_NEAR(follower->distance(), c.distance, 1e-3f);
  }
}

TEST_F(PathFollowerTest, FacesUpASlopeWithoutRolling) {
  follower->points = {{0, 0, 0}, {0, 3, 4}, {0, 0, 8}};
  Steps(10);  // 2 m up the first segment
  ExpectNear(position(), {0, 1.2f, 1.6f});
  ExpectNear(car->transform().forward(), {0, 0.6f, 0.8f});
  EXPECT_NEAR(car->transform().right().y, 0, 1e-5f);
  EXPECT_GT(car->transform().up().y, 0);
}

TEST_F(PathFollowerTest, PointsAreWorldSpaceUnderAMovedParent) {
  auto& parent = world.CreateObject("Lane");
  parent.transform().localPosition = {100, 0, 0};
  parent.transform().localRotation = Quat(glm::radians(Vec3(0, 30, 0)));
  car->SetParent(&parent);
  Steps(25);
  ExpectNear(position(), {5, 0, 0});
  ExpectNear(car->transform().forward(), {1, 0, 0});
}

TEST_F(PathFollowerTest, ARepeatedPointIsSkippedNotTurnedInto) {
  follower->points = {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 0, 10}};
  Steps(50);  // exactly on the repeated corner
  ExpectNear(position(), {10, 0, 0});
  Steps(25);
  ExpectNear(position(), {10, 0, 5});
  ExpectNear(car->transform().forward(), {0, 0, 1});
}

TEST_F(PathFollowerTest, RoutesWithNothingToFollowLeaveTheObjectAlone) {
  const std::vector<std::vector<Vec3>> routes = {
      {}, {{3, 0, 3}}, {{3, 0, 3}, {3, 0, 3}, {3, 0, 3}}};
  for (const auto& route : routes) {
    SCOPED_TRACE(route.size());
    car->transform().localPosition = {7, 1, 7};
    car->transform().localRotation = Quat(glm::radians(Vec3(0, 45, 0)));
    follower->points = route;
    Steps(10);
    follower->SetDistance(4);
    ExpectNear(position(), {7, 1, 7});
    EXPECT_NEAR(std::abs(glm::dot(car->transform().rotation(), Quat(glm::radians(Vec3(0, 45, 0))))),
                1, 1e-6f);
    EXPECT_EQ(follower->length(), 0);
  }
}

TEST_F(PathFollowerTest, SetDistanceWrapsOntoTheLoopAndPlacesAtOnce) {
  struct Case {
    float set;
    float distance;
    Vec3 position;
  } cases[] = {{15, 15, {10, 0, 5}}, {45, 5, {5, 0, 0}}, {-5, 35, {0, 0, 5}}, {40, 0, {0, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    follower->SetDistance(c.set);
    EXPECT_NEAR(follower->distance(), c.distance, 1e-4f);
    ExpectNear(position(), c.position);
  }
  follower->SetDistance(15);
  Steps(5);  // and carries on from there
  ExpectNear(position(), {10, 0, 6});
}

TEST_F(PathFollowerTest, PauseWithoutATimeHoldsUntilResumed) {
  Steps(10);
  follower->Pause(0);
  Steps(500);
  EXPECT_TRUE(follower->isPaused());
  ExpectNear(position(), {2, 0, 0});
  follower->Resume();
  EXPECT_FALSE(follower->isPaused());
  Steps(10);
  ExpectNear(position(), {4, 0, 0});
}

TEST_F(PathFollowerTest, TimedPauseResumesByItselfAfterThatMuchGameTime) {
  Steps(10);
  follower->Pause(2);
  Steps(99);
  EXPECT_TRUE(follower->isPaused());
  Steps(1);  // 2 s of fixed steps have passed
  EXPECT_FALSE(follower->isPaused());
  ExpectNear(position(), {2, 0, 0});
  Steps(1);
  ExpectNear(position(), {2.2f, 0, 0});
}

TEST_F(PathFollowerTest, TimedPauseHoldsWhileGameTimeStands) {
  Steps(10);
  follower->Pause(2);
  world.SetTimeScale(0);
  testing_support::StepSeconds(world, 10);
  EXPECT_TRUE(follower->isPaused());
  world.SetTimeScale(1);
  Steps(100);
  EXPECT_FALSE(follower->isPaused());
  ExpectNear(position(), {2, 0, 0});
}

TEST_F(PathFollowerTest, APauseWithoutATimeReplacesATimedOne) {
  follower->Pause(1);
  follower->Pause(0);
  Steps(200);
  EXPECT_TRUE(follower->isPaused());
  ExpectNear(position(), {0, 0, 0});
}

TEST_F(PathFollowerTest, DisablingHoldsTheObjectWhereItIs) {
  Steps(10);
  follower->SetEnabled(false);
  Steps(100);
  ExpectNear(position(), {2, 0, 0});
  EXPECT_NEAR(follower->distance(), 2, 1e-4f);
  follower->SetEnabled(true);
  Steps(10);
  ExpectNear(position(), {4, 0, 0});
}

}  // namespace
