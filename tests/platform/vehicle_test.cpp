// Driving a car on a flat floor through its controls, as the player does.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/vehicle.h"
#include "support/frames.h"

using namespace engine;

namespace {

// Seconds() divides by this, so one second is 50 frames and half a second is 25.
constexpr double kStep = 0.02;  // one physics step per frame

// Each test gets a fresh world with one floor and one set of five controls. Every car made by
// Car() listens to that same set, so a test that uses several cars in turn deactivates the
// finished one; otherwise the next press would drive both.
class VehicleTest : public ::testing::Test {
 protected:
  VehicleTest() {
    auto& floor = world.CreateObject("Floor");
    // The slab is 1 thick and centred at -0.5, which puts its top at y = 0, the height Car()
    // measures from.
    floor.transform().localPosition = Vec3(0, -0.5f, 0);
    floor.AddComponent<BoxCollider>().size = Vec3(2000, 1, 2000);
    auto& pads = world.CreateObject("Controls");
    throttle = &pads.AddComponent<DriveControl>();
    brake = &pads.AddComponent<DriveControl>();
    left = &pads.AddComponent<DriveControl>();
    right = &pads.AddComponent<DriveControl>();
    nitro = &pads.AddComponent<DriveControl>();
  }

  // A car standing on its wheels at `at`, facing `yawDegrees` about +y from +z.
  Vehicle& Car(const VehicleTuning& tuning = {}, const Vec3& at = Vec3(0), float yawDegrees = 0) {
    auto& car = world.CreateObject("Car");
    // Starts about 0.1 above the height a standing car rests at (the teleport test expects 0.9),
    // so the settling second lets it down onto its springs.
    car.transform().localPosition = at + Vec3(0, 1.0f, 0);
    car.transform().localRotation = glm::angleAxis(glm::radians(yawDegrees), Vec3(0, 1, 0));
    auto& body = car.AddComponent<Rigidbody>();
    body.mass = 1200;
    body.drag = 0.05f;
    car.AddComponent<BoxCollider>().size = tuning.halfExtents * 2.0f;
    auto& v = car.AddComponent<Vehicle>();
    v.tuning = tuning;
    // The controls are wired before the settling second, so one that is already held acts during
    // it. The nitro test relies on this to see that nitro alone leaves the car standing.
    v.controls = {throttle, brake, left, right, nitro};
    Seconds(1);  // settle on the springs
    return v;
  }

  void Steps(int n) { testing_support::StepFrames(world, n, kStep); }
  // Rounds to the nearest frame instead of truncating, so a quotient just below a whole number
  // does not lose one: 1.5 s gives 75.
  void Seconds(double s) { Steps(static_cast<int>(std::lround(s / kStep))); }

  // Full throttle until the car reaches `kmh`; the seconds it took, or a negative number if
  // it did not within `limit`.
  double Reach(const Vehicle& v, float kmh, double limit = 30) {
    // A car already at `kmh` returns 0 without stepping. Callers that assert a result above 0 rule
    // out both that and the negative result of a timeout. The throttle is released on arrival, so
    // a test that wants to keep driving presses it again.
    throttle->pressed = true;
    double t = 0;
    while (v.speed() < kmh) {
      if (t > limit) return -1;
      Steps(1);
      t += kStep;
    }
    throttle->pressed = false;
    return t;
  }

  // Heading in radians, 0 along +z and growing towards +x, so facing +x gives about 1.57. It jumps
  // between pi and -pi when facing -z, so a difference taken across that point needs wrapping.
  static float Yaw(const Vehicle& v) {
    const Vec3 f = v.transform().forward();
    return std::atan2(f.x, f.z);
  }

  World world;
  DriveControl* throttle = nullptr;
  DriveControl* brake = nullptr;
  DriveControl* left = nullptr;
  DriveControl* right = nullptr;
  DriveControl* nitro = nullptr;
};

// ---------------------------------------------------------------- pedals

TEST_F(VehicleTest, ThrottleDrivesAlongTheCarsForwardAtTheSpeedItReports) {
  for (float yaw : {0.0f, 90.0f, -135.0f}) {
    SCOPED_TRACE("facing " + std::to_string(yaw));
    // The yaw doubles as the x position, which keeps the three cars apart at 0, 90 and -135.
    Vehicle& v = Car({}, Vec3(yaw, 0, 0), yaw);
    ASSERT_EQ(v.wheelCount(), 4);
    ASSERT_TRUE(v.onGround());
    const Vec3 forward = v.transform().forward();
    throttle->pressed = true;
    Seconds(2);
    const float early = v.speed();
    EXPECT_GT(early, 10);

    // Average the reported speed over a second against the distance covered in it.
    const Vec3 from = v.transform().position();
    double sum = 0;
    const int steps = 50;
    for (int i = 0; i < steps; ++i) {
      Steps(1);
      sum += v.speed();
    }
    const Vec3 moved = v.transform().position() - from;
    // Fifty steps make one second, and 3.6 turns m/s into km/h: 10 m covered is 36 km/h. The
    // straight-line distance will do because nothing steers the car.
    const double measured = glm::length(moved) / (steps * kStep) * 3.6;
    EXPECT_GT(v.speed(), early);
    EXPECT_NEAR(sum / steps, measured, measured * 0.03);
    EXPECT_GT(glm::dot(glm::normalize(moved), forward), 0.99f);
    throttle->pressed = false;
    v.gameObject().SetActive(false);
  }
}

TEST_F(VehicleTest, TopSpeedHoldsEvenWithNitro) {
  VehicleTuning t = VehicleTuning::Preset(5);
  t.topSpeedKmh = 45;
  Vehicle& v = Car(t);
  throttle->pressed = true;
  nitro->pressed = true;
  // The peak is kept because an overshoot that settles again would not show in the last speed.
  float fastest = 0;
  for (int i = 0; i < 500; ++i) {
    Steps(1);
    fastest = std::max(fastest, v.speed());
  }
  EXPECT_LE(fastest, 45.5f);
  EXPECT_GT(v.speed(), 40);  // and it does get there
}

TEST_F(VehicleTest, NitroAddsPushOnlyWithTheThrottle) {
  Vehicle& plain = Car(VehicleTuning::Preset(3), Vec3(-10, 0, 0));
  const double without = Reach(plain, 50);
  plain.gameObject().SetActive(false);

  nitro->pressed = true;
  Vehicle& boosted = Car(VehicleTuning::Preset(3), Vec3(10, 0, 0));
  EXPECT_NEAR(boosted.speed(), 0, 0.5f);  // nitro alone does not move the car
  const double with = Reach(boosted, 50);
  ASSERT_GT(without, 0);
  ASSERT_GT(with, 0);
  // At least 15% quicker: if the plain car needs 4 s, the boosted one must take less than 3.4 s.
  EXPECT_LT(with, without * 0.85);
}

TEST_F(VehicleTest, EveryPresetStopsFrom50WithinTwentyMetres) {
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE("preset " + std::to_string(n));
    Vehicle& v = Car(VehicleTuning::Preset(n), Vec3(10.0f * n, 0, 0));
    ASSERT_GT(Reach(v, 50), 0);
    const Vec3 from = v.transform().position();
    brake->pressed = true;
    double t = 0;
    // Ends just short of a standstill, because the brake held any longer would start to reverse
    // the car. The 10 s bound ends the loop for a car that does not stop.
    while (v.speed() > 0.5f && t < 10) {
      Steps(1);
      t += kStep;
    }
    // From 50 km/h, or 13.9 m/s, stopping in 20 m takes an average of about 4.8 m/s per second and
    // stopping in 8 m about 12, so the two bounds fence in the braking strength.
    const float distance = glm::length(v.transform().position() - from);
    EXPECT_LT(distance, 20);
    EXPECT_GT(distance, 8);  // braking, not hitting a wall
    EXPECT_GT(v.transform().up().y, 0.95f);
    brake->pressed = false;
    Seconds(1);
    EXPECT_NEAR(v.speed(), 0, 0.5f);  // held by the rolling brake, not backing up
    v.gameObject().SetActive(false);
  }
}

TEST_F(VehicleTest, TheBrakeReversesFromAStandstillAndTheThrottleBrakesThatFirst) {
  Vehicle& v = Car();
  brake->pressed = true;
  Seconds(4);
  const Vec3 back = -v.transform().forward();
  EXPECT_LT(v.speed(), -10);
  EXPECT_GT(v.speed(), -21);  // reverse is slow
  EXPECT_GT(glm::dot(v.transform().position(), back), 5);

  brake->pressed = false;
  throttle->pressed = true;
  Steps(1);
  // The speed after the first throttle step sets the time limit below, which asks for an average
  // of more than 5 m/s per second: from -18 km/h, or 5 m/s, the car must stand within 1 s.
  const float reversing = v.speed();
  double t = 0;
  while (v.speed() < 0 && t < 5) {
    Steps(1);
    t += kStep;
  }
  // Full brake takes it out of reverse far quicker than the engine could.
  EXPECT_LT(t, -reversing / 3.6 / 5.0);
  Seconds(1);
  EXPECT_GT(v.speed(), 5);
}

TEST_F(VehicleTest, WithNoPedalTheCarRollsToAStop) {
  Vehicle& v = Car();
  ASSERT_GT(Reach(v, 40), 0);
  float last = v.speed();
  for (int i = 0; i < 5; ++i) {
    Seconds(1);
    EXPECT_LT(v.speed(), last);
    last = v.speed();
  }
  Seconds(15);
  EXPECT_NEAR(v.speed(), 0, 0.3f);
  const Vec3 at = v.transform().position();
  Seconds(2);
  EXPECT_LT(glm::length(v.transform().position() - at), 0.05f);  // and stays put
}

TEST_F(VehicleTest, PresetsAccelerateFasterWithTheirNumber) {
  double previous = 1e9;
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE("preset " + std::to_string(n));
    Vehicle& v = Car(VehicleTuning::Preset(n), Vec3(10.0f * n, 0, 0));
    const double t = Reach(v, 50);
    ASSERT_GT(t, 0);
    EXPECT_LT(t, previous * 0.95);
    EXPECT_LT(t, 8);  // even the smallest one keeps up with city traffic
    previous = t;
    v.gameObject().SetActive(false);
  }
}

// ---------------------------------------------------------------- steering

TEST_F(VehicleTest, SteeringTurnsTowardsTheSideHeld) {
  struct Case {
    const char* name;
    bool toLeft;
    // Multiplying by this lets the same expectations serve both sides: a left turn gives a
    // negative dot product with the starting right, and -1 makes it positive.
    float sign;  // of the turn, towards the car's right
  };
  const Case cases[] = {{"left", true, -1}, {"right", false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriveControl* held = c.toLeft ? left : right;
    Vehicle& v = Car({}, Vec3(c.sign * 50, 0, 0));
    ASSERT_GT(Reach(v, 25), 0);
    const Vec3 startRight = v.transform().right();
    const Vec3 start = v.transform().position();
    held->pressed = true;
    throttle->pressed = true;
    Seconds(1.5);
    // The dot product is the sine of the angle turned, so 0.3 asks for more than about 17 degrees.
    EXPECT_GT(c.sign * glm::dot(v.transform().forward(), startRight), 0.3f);
    EXPECT_GT(c.sign * glm::dot(v.transform().position() - start, startRight), 1);
    held->pressed = false;
    throttle->pressed = false;

    // Let go and it straightens out: the heading stops changing.
    Seconds(1);
    const float yaw = Yaw(v);
    Seconds(0.5);
    EXPECT_NEAR(Yaw(v), yaw, 0.02f);
    v.gameObject().SetActive(false);
  }
}

TEST_F(VehicleTest, FullLockAt50StaysOnItsWheels) {
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE("preset " + std::to_string(n));
    Vehicle& v = Car(VehicleTuning::Preset(n), Vec3(60.0f * n, 0, 0));
    ASSERT_GT(Reach(v, 50), 0);
    throttle->pressed = true;
    right->pressed = true;
    float lowestUp = 1;
    float turned = 0;
    float yaw = Yaw(v);
    for (int i = 0; i < 200; ++i) {
      Steps(1);
      lowestUp = std::min(lowestUp, v.transform().up().y);
      const float now = Yaw(v);
      // Wraps the change into -pi to pi before adding it up. Going from 3.1 to -3.1 is a raw
      // change of -6.2, but counts as the 0.08 really turned, so the total stays right past half a
      // circle.
      turned += std::remainder(now - yaw, 2 * 3.14159265f);
      yaw = now;
    }
    EXPECT_GT(lowestUp, 0.9f);
    EXPECT_TRUE(v.onGround());
    EXPECT_GT(turned, 1.0f);  // it did go round
    throttle->pressed = false;
    right->pressed = false;
    v.gameObject().SetActive(false);
  }
}

// ---------------------------------------------------------------- game code around it

TEST_F(VehicleTest, TeleportingThroughTheTransformPlacesTheCarStandingAndDrivable) {
  Vehicle& v = Car();
  ASSERT_GT(Reach(v, 40), 0);
  // Steers first so that the car is turning as well as rolling when it is moved; the checks below
  // want none of that motion to carry over.
  right->pressed = true;
  Seconds(0.5);
  right->pressed = false;

  const Quat facingMinusX = glm::angleAxis(glm::radians(-90.0f), Vec3(0, 1, 0));
  v.transform().localPosition = Vec3(300, 1.0f, 300);
  v.transform().localRotation = facingMinusX;
  Steps(1);
  EXPECT_NEAR(v.speed(), 0, 1);
  Seconds(1);
  EXPECT_NEAR(v.speed(), 0, 0.3f);
  EXPECT_LT(glm::length(v.transform().position() - Vec3(300, 0.9f, 300)), 0.2f);
  EXPECT_TRUE(v.onGround());

  throttle->pressed = true;
  Seconds(2);
  EXPECT_GT(v.speed(), 10);
  const Vec3 moved = v.transform().position() - Vec3(300, 0.9f, 300);
  EXPECT_GT(glm::dot(glm::normalize(moved), Vec3(-1, 0, 0)), 0.99f);
}

TEST_F(VehicleTest, ADisabledVehicleIgnoresItsControlsUntilEnabledAgain) {
  Vehicle& v = Car();
  throttle->pressed = true;
  Seconds(1);
  v.SetEnabled(false);
  EXPECT_EQ(v.wheelCount(), 0);
  const float before = v.speed();
  // The throttle is still held here, so a falling speed shows that it no longer reaches the car.
  Seconds(2);
  EXPECT_LT(v.speed(), before);

  v.SetEnabled(true);
  Seconds(1);  // back up on its wheels
  const float resumed = v.speed();
  Seconds(1);
  EXPECT_EQ(v.wheelCount(), 4);
  EXPECT_GT(v.speed(), resumed + 5);
}

TEST_F(VehicleTest, TheChassisBodyComingAndGoingRebuildsTheWheels) {
  Vehicle& v = Car();
  auto* body = v.gameObject().GetComponent<Rigidbody>();
  throttle->pressed = true;
  body->SetEnabled(false);  // the Bullet body goes at once
  Seconds(0.5);
  EXPECT_EQ(v.wheelCount(), 0);
  EXPECT_FALSE(v.onGround());

  body->SetEnabled(true);
  Seconds(2);
  EXPECT_EQ(v.wheelCount(), 4);
  EXPECT_GT(v.speed(), 10);

  // Turning kinematic takes the wheels off too: game code is moving it now.
  body->isKinematic = true;
  Seconds(0.5);
  EXPECT_EQ(v.wheelCount(), 0);
}

}  // namespace
