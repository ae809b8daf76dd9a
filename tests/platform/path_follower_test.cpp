#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/engine.h"
#include "platform/path.h"
#include "platform/physics.h"
#include "support/frames.h"

using namespace engine;
using testing_support::StepFrames;

namespace {

// One frame of exactly one fixed step.
constexpr double kStep = 0.02;

// A 10 m square driven at 10 m/s: 0.2 m a step. Its four spans are alike, so each one's
// midpoint is where plain Catmull-Rom puts it, (-P0 + 9 P1 + 9 P2 - P3) / 16: 1.25 m outside
// the side, and the loop passes each corner a quarter lap apart.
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
  Vec3 forward() const { return car->transform().forward(); }
  Vec3 At(float d) {
    follower->SetDistance(d);
    return position();
  }

  World world;
  GameObject* car = nullptr;
  PathFollower* follower = nullptr;
};

void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

float NearestApproach(PathFollower& f, GameObject& o, const Vec3& p, float every) {
  float nearest = std::numeric_limits<float>::max();
  for (float d = 0; d < f.length(); d += every) {
    f.SetDistance(d);
    nearest = std::min(nearest, glm::length(o.transform().position() - p));
  }
  return nearest;
}

TEST_F(PathFollowerTest, RoundsTheSquareThroughEachCornerFacingAlongTheCurve) {
  const float lap = follower->length();
  EXPECT_GT(lap, 40);  // rounded corners bulge out past the sides
  const float diagonal = std::sqrt(0.5f);
  struct Case {
    float laps;
    Vec3 position;
    Vec3 forward;
  } cases[] = {
      {0, {0, 0, 0}, {diagonal, 0, -diagonal}},  // through the corner, across it
      {0.125f, {5, 0, -1.25f}, {1, 0, 0}},      {0.25f, {10, 0, 0}, {diagonal, 0, diagonal}},
      {0.375f, {11.25f, 0, 5}, {0, 0, 1}},      {0.5f, {10, 0, 10}, {-diagonal, 0, diagonal}},
      {0.625f, {5, 0, 11.25f}, {-1, 0, 0}},     {0.75f, {0, 0, 10}, {-diagonal, 0, -diagonal}},
      {0.875f, {-1.25f, 0, 5}, {0, 0, -1}},  // the closing span, last point back to first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.laps);
    follower->SetDistance(c.laps * lap);
    ExpectNear(position(), c.position);
    ExpectNear(forward(), c.forward);
    ExpectNear(car->transform().up(), {0, 1, 0});
  }
}

// Uneven gaps, a hairpin and a long straight: the curve's own parameter runs at very
// different rates along it, the follower must not.
TEST_F(PathFollowerTest, HoldsItsSpeedAndFacesTheTangentAlongAnUnevenCurve) {
  follower->points = {{0, 0, 0}, {30, 0, 0}, {32, 0, 4}, {10, 0, 25}, {-5, 2, 8}};
  const float lap = follower->length();
  const int steps = static_cast<int>(1.2f * lap / 0.2f);  // over a lap, through the wrap
  std::vector<Vec3> trail{position()};
  std::vector<Vec3> facing{forward()};
  for (int i = 0; i < steps; ++i) {
    Steps(1);
    trail.push_back(position());
    facing.push_back(forward());
  }
  for (size_t i = 1; i + 1 < trail.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NEAR(glm::length(trail[i + 1] - trail[i]), 0.2f, 2e-3f);
    ExpectNear(facing[i], glm::normalize(trail[i + 1] - trail[i - 1]), 1e-2f);
  }
  EXPECT_NEAR(follower->distance(), std::fmod(steps * 0.2f, lap), 1e-2f);
}

// Each step starts its search where the last one ended; wherever it starts, a distance must
// land on exactly the point a placement from elsewhere on the loop gives, forwards, backwards
// and through the wrap, or replays of a seed would drift apart.
TEST_F(PathFollowerTest, StepsLandExactlyWhereAPlacementFromElsewherePutsThem) {
  const std::vector<Vec3> route = {{0, 0, 0},   {30, 0, 0}, {31, 0, 1}, {32, 0, 4},
                                   {10, 0, 25}, {9, 0, 25}, {-5, 2, 8}, {-5, 2, 7.5f}};
  follower->points = route;
  auto& other = world.CreateObject("Other").AddComponent<PathFollower>();
  other.points = route;
  const float lap = follower->length();
  for (const float speed : {10.0f, -10.0f, 173.0f}) {
    SCOPED_TRACE(speed);
    follower->speed = speed;
    other.speed = speed;  // which way it faces
    for (int i = 0; i < static_cast<int>(1.1f * lap / 0.2f); ++i) {
      Steps(1);
      other.SetDistance(follower->distance() + 0.5f * lap);  // start the other's search afar
      other.SetDistance(follower->distance());
      const Vec3 p = other.gameObject().transform().position();
      const Quat q = other.gameObject().transform().rotation();
      ASSERT_EQ(position(), p) << i;
      ASSERT_EQ(car->transform().rotation(), q) << i;
    }
  }
}

// A car that stands still is not worked out again, unless its route changed under it.
TEST_F(PathFollowerTest, AStandingFollowerMovesWithItsRouteWhenThePointsAreEdited) {
  follower->points = {{0, 0, 0}, {30, 0, 0}, {32, 0, 4}, {10, 0, 25}, {-5, 2, 8}};
  Steps(20);  // 4 m along the first span
  follower->speed = 0;
  Steps(2);
  const float along = follower->distance();
  follower->points[1] = {30, 0, -6};  // the span it stands on, reshaped in place
  Steps(1);
  EXPECT_EQ(follower->distance(), along);
  auto& fresh = world.CreateObject("Fresh").AddComponent<PathFollower>();
  fresh.points = follower->points;
  fresh.SetDistance(along);
  EXPECT_EQ(position(), fresh.gameObject().transform().position());
  EXPECT_GT(glm::length(position() - Vec3(4, 0, 0)), 0.05f);
}

TEST_F(PathFollowerTest, PassesThroughEveryPoint) {
  follower->points = {{0, 0, 0}, {30, 0, 0}, {32, 0, 4}, {10, 0, 25}, {-5, 2, 8}};
  for (const Vec3& p : follower->points) {
    SCOPED_TRACE(p.x);
    EXPECT_LT(NearestApproach(*follower, *car, p, 0.01f), 0.01f);
  }
}

TEST_F(PathFollowerTest, AStraightRunOfEvenlySpacedPointsStaysStraight) {
  follower->points = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {30, 0, 10}, {0, 0, 10}};
  int onTheRun = 0;
  for (float d = 0; d < follower->length(); d += 0.1f) {
    const Vec3 p = At(d);
    if (p.x < 10 || p.x > 20 || p.z > 5) continue;  // only the span from 10 to 20
    ++onTheRun;
    EXPECT_NEAR(p.z, 0, 1e-4f);
    ExpectNear(forward(), {1, 0, 0}, 1e-4f);
  }
  EXPECT_GT(onTheRun, 90);
}

TEST_F(PathFollowerTest, FacesUpASlopeWithoutRolling) {
  follower->points = {{0, 0, 0}, {0, 3, 4}, {0, 0, 8}};
  Steps(10);  // 2 m up the first span
  EXPECT_NEAR(position().x, 0, 1e-5f);
  EXPECT_GT(forward().y, 0.3f);
  EXPECT_GT(forward().z, 0);
  EXPECT_NEAR(car->transform().right().y, 0, 1e-5f);
  EXPECT_GT(car->transform().up().y, 0);
}

TEST_F(PathFollowerTest, BackingRoundTheLoopFacesTheWayItGoes) {
  const float d = 0.3f * follower->length();
  follower->SetDistance(d);
  const Vec3 ahead = forward();
  follower->speed = -10;
  follower->SetDistance(d);
  ExpectNear(forward(), -ahead, 1e-5f);
  Steps(1);
  EXPECT_NEAR(follower->distance(), d - 0.2f, 1e-4f);
}

TEST_F(PathFollowerTest, PointsAreWorldSpaceUnderAMovedParent) {
  auto& parent = world.CreateObject("Lane");
  parent.transform().localPosition = {100, 0, 0};
  parent.transform().localRotation = Quat(glm::radians(Vec3(0, 30, 0)));
  car->SetParent(&parent);
  follower->SetDistance(0.125f * follower->length());
  ExpectNear(position(), {5, 0, -1.25f});
  ExpectNear(forward(), {1, 0, 0});
}

TEST_F(PathFollowerTest, ARepeatedPointIsSkippedNotTurnedInto) {
  const Vec3 a{0, 0, 0}, b{10, 0, 0}, c{10, 0, 10};
  const std::vector<std::vector<Vec3>> routes = {{a, b, b, c}, {a, a, b, c}, {a, b, c, a}};
  auto& plain = world.CreateObject("Plain");
  auto& reference = plain.AddComponent<PathFollower>();
  reference.points = {a, b, c};
  for (const auto& route : routes) {
    SCOPED_TRACE(::testing::PrintToString(&route - routes.data()));
    follower->points = route;
    ASSERT_NEAR(follower->length(), reference.length(), 1e-4f);
    for (float d = 0; d < reference.length(); d += 1.5f) {
      reference.SetDistance(d);
      ExpectNear(At(d), plain.transform().position(), 1e-4f);
      ExpectNear(forward(), plain.transform().forward(), 1e-4f);
    }
  }
}

TEST_F(PathFollowerTest, RoutesWithNothingToFollowLeaveTheObjectAlone) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::vector<Vec3>> routes = {
      {}, {{3, 0, 3}}, {{3, 0, 3}, {3, 0, 3}, {3, 0, 3}}, {{0, 0, 0}, {nan, 0, 0}, {5, 0, 5}}};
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

TEST_F(PathFollowerTest, ChangingThePointsReshapesTheRoute) {
  const float lap = follower->length();
  follower->points = {{0, 0, 0}, {20, 0, 0}, {20, 0, 20}, {0, 0, 20}};
  EXPECT_NEAR(follower->length(), 2 * lap, 1e-3f);  // the same shape, twice the size
  follower->points[1] = {10, 0, 0};                 // edited where it stands
  EXPECT_LT(follower->length(), 2 * lap - 1);
  follower->points = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  EXPECT_NEAR(follower->length(), lap, 1e-4f);
}

TEST_F(PathFollowerTest, SetDistanceWrapsOntoTheLoopAndPlacesAtOnce) {
  const float lap = follower->length();
  struct Case {
    float set;  // in laps
    float distance;
    Vec3 position;
  } cases[] = {{0.375f, 0.375f, {11.25f, 0, 5}},
               {1.125f, 0.125f, {5, 0, -1.25f}},
               {-0.125f, 0.875f, {-1.25f, 0, 5}},
               {1, 0, {0, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    follower->SetDistance(c.set * lap);
    EXPECT_NEAR(follower->distance(), c.distance * lap, 1e-4f);
    ExpectNear(position(), c.position);
  }
  follower->SetDistance(0.375f * lap);
  Steps(5);  // and carries on from there
  EXPECT_NEAR(follower->distance(), 0.375f * lap + 1, 1e-4f);
}

TEST_F(PathFollowerTest, PauseWithoutATimeHoldsUntilResumed) {
  Steps(10);
  const Vec3 held = position();
  follower->Pause(0);
  Steps(500);
  EXPECT_TRUE(follower->isPaused());
  ExpectNear(position(), held);
  EXPECT_NEAR(follower->distance(), 2, 1e-4f);
  follower->Resume();
  EXPECT_FALSE(follower->isPaused());
  Steps(10);
  EXPECT_NEAR(follower->distance(), 4, 1e-4f);
}

TEST_F(PathFollowerTest, TimedPauseResumesByItselfAfterThatMuchGameTime) {
  Steps(10);
  follower->Pause(2);
  Steps(99);
  EXPECT_TRUE(follower->isPaused());
  Steps(1);  // 2 s of fixed steps have passed
  EXPECT_FALSE(follower->isPaused());
  EXPECT_NEAR(follower->distance(), 2, 1e-4f);
  Steps(1);
  EXPECT_NEAR(follower->distance(), 2.2f, 1e-4f);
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
  EXPECT_NEAR(follower->distance(), 2, 1e-4f);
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
  const Vec3 held = position();
  follower->SetEnabled(false);
  Steps(100);
  ExpectNear(position(), held);
  EXPECT_NEAR(follower->distance(), 2, 1e-4f);
  follower->SetEnabled(true);
  Steps(10);
  EXPECT_NEAR(follower->distance(), 4, 1e-4f);
}

// Hears what touches it, and where the car stood when its own fixed step ran.
class Watcher final : public Component {
 public:
  GameObject* car = nullptr;
  std::vector<Vec3> seen;
  int entered = 0;

 protected:
  void FixedUpdate() override { seen.push_back(car->transform().position()); }
  void OnTriggerEnter(Collider&) override { ++entered; }
};

TEST_F(PathFollowerTest, AKinematicBodyIsDrivenThroughPhysics) {
  auto& body = car->AddComponent<Rigidbody>();
  body.isKinematic = true;
  car->AddComponent<BoxCollider>();
  // A crate on the first side and a stop zone on the second corner.
  auto& crate = world.CreateObject("Crate");
  crate.transform().localPosition = {5, 0, -1.25f};
  crate.AddComponent<Rigidbody>().useGravity = false;
  crate.AddComponent<BoxCollider>().size = Vec3(0.5f);
  auto& zone = world.CreateObject("Zone");
  zone.transform().localPosition = {10, 0, 0};
  zone.AddComponent<BoxCollider>().isTrigger = true;
  auto& watcher = zone.AddComponent<Watcher>();
  watcher.car = car;

  Steps(1);
  const Vec3 before = position();
  Steps(1);
  // The move lands in the physics step: a fixed step after the follower's still saw the
  // pose from before it.
  ExpectNear(watcher.seen.back(), before, 1e-5f);
  EXPECT_NEAR(glm::length(position() - before), 0.2f, 1e-3f);
  ExpectNear(body.velocity(), 10.0f * forward(), 0.5f);

  Steps(60);  // past the crate and into the zone
  EXPECT_GT(glm::length(crate.transform().position() - Vec3(5, 0, -1.25f)), 0.5f);
  EXPECT_EQ(watcher.entered, 1);
  EXPECT_NEAR(glm::length(position() - At(follower->distance())), 0, 1e-4f);
}

TEST_F(PathFollowerTest, ABodyAddedOrTakenAwayLaterChangesHowItMoves) {
  auto& watcher = world.CreateObject("Watch").AddComponent<Watcher>();  // steps after the car
  watcher.car = car;
  Steps(2);
  Vec3 before = position();
  Steps(1);
  ExpectNear(watcher.seen.back(), position(), 1e-5f);  // no body: the transform moves at once

  // Given a kinematic body it moves through it, so the move lands with the physics step.
  auto& body = car->AddComponent<Rigidbody>();
  body.isKinematic = true;
  car->AddComponent<BoxCollider>();
  Steps(2);
  before = position();
  Steps(1);
  ExpectNear(watcher.seen.back(), before, 1e-5f);
  EXPECT_NEAR(glm::length(position() - before), 0.2f, 1e-3f);

  world.DestroyImmediate(body);
  before = position();
  Steps(1);
  ExpectNear(watcher.seen.back(), position(), 1e-5f);  // the body gone: at once again
  EXPECT_NEAR(glm::length(position() - before), 0.2f, 1e-3f);
}

}  // namespace
