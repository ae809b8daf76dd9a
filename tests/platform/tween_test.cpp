/*
 * Turns an object with Tween::RotateTo and compares its local rotation with the angles expected as
 * world time is stepped. RotateTo takes named numbers and either starts a turn or refuses it; a
 * started turn moves as the world is stepped, while a time of 0 applies at once. The fixture holds
 * the world, the object and a log, and the parameterised fixtures build on it. Turns about x alone
 * are read as a pitch, mixed ones as the angle between two orientations.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine.h"
#include "platform/tween.h"
#include "support/frames.h"

using engine::Quat;
using engine::Tween;
using engine::Vec3;
using testing_support::StepFrames;
using testing_support::StepSeconds;

namespace {

// Degrees about z, then x, then y, as the tween reads and writes angles.
Quat Euler(float x, float y, float z) {
  // The rightmost factor acts first, so the order of the factors is the order of the axes.
  // Swapping two changes the result once both their angles are non-zero.
  return glm::angleAxis(glm::radians(y), Vec3(0, 1, 0)) *
         glm::angleAxis(glm::radians(x), Vec3(1, 0, 0)) *
         glm::angleAxis(glm::radians(z), Vec3(0, 0, 1));
}

// Degrees between two orientations.
float AngleBetween(const Quat& a, const Quat& b) {
  // A quaternion and its negative are the same orientation, hence the abs. Rounding can push the
  // dot product just above 1, where acos would give NaN, hence the min.
  const float d = std::min(1.0f, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))));
  // The dot product is the cosine of half the angle: 0.7071 gives 45 degrees, doubled to 90.
  return glm::degrees(2.0f * std::acos(d));
}

class TweenTest : public ::testing::Test {
 protected:
  // The angle about x of an object turned about x only.
  float XAngle() const { return glm::degrees(glm::pitch(dial.transform().localRotation)); }

  engine::World world;
  // Declared after world because its initialiser uses it. The object belongs to the world, so this
  // reference must not be used once the object is destroyed.
  engine::GameObject& dial = world.CreateObject("Dial");
  engine::LogCapture log;
};

TEST_F(TweenTest, ReachesTheAngleAtTheEndAndIsBetweenOnTheWay) {
  ASSERT_TRUE(Tween::RotateTo(dial, {{"x", 45}, {"time", 2.0f}}));
  EXPECT_TRUE(Tween::IsRunning(dial));
  StepSeconds(world, 0.5);
  const float quarter = XAngle();
  StepSeconds(world, 0.5);
  // Eased in and out symmetrically: half the time is half the turn.
  EXPECT_NEAR(XAngle(), 22.5f, 0.5f);
  EXPECT_GT(quarter, 0.0f);
  EXPECT_LT(quarter, XAngle());
  StepSeconds(world, 1);
  EXPECT_NEAR(XAngle(), 45.0f, 1e-3f);
  EXPECT_FALSE(Tween::IsRunning(dial));
  // Stepping on past the end shows that a finished turn neither overshoots nor starts again.
  StepSeconds(world, 1);
  EXPECT_NEAR(XAngle(), 45.0f, 1e-3f);
  EXPECT_EQ(log.ErrorCount(), 0);
}

TEST_F(TweenTest, IsNotDoneAFrameBeforeTheEnd) {
  Tween::RotateTo(dial, {{"x", 45}, {"time", 2.0f}});
  // Two seconds are 120 frames at 60 a second. The turn must still run after 119 and end on the
  // 120th, so rounding in the summed frame times may not cost a frame.
  StepFrames(world, 119);
  EXPECT_TRUE(Tween::IsRunning(dial));
  EXPECT_LT(XAngle(), 45.0f);
  StepFrames(world, 1);
  EXPECT_FALSE(Tween::IsRunning(dial));
}

TEST_F(TweenTest, TimeDefaultsToOneSecondAndIntOrFloatAnglesAgree) {
  auto& other = world.CreateObject("Other");
  Tween::RotateTo(dial, {{"x", 90}});
  Tween::RotateTo(other, {{"x", 90.0f}, {"time", 1}});
  StepSeconds(world, 0.5);
  EXPECT_NEAR(XAngle(), 45.0f, 0.5f);
  // Comparing with 0 leaves practically no tolerance, so both objects must go through the same
  // numbers.
  EXPECT_FLOAT_EQ(AngleBetween(dial.transform().localRotation, other.transform().localRotation),
                  0.0f);
  StepSeconds(world, 0.5);
  EXPECT_NEAR(XAngle(), 90.0f, 1e-3f);
}

TEST_F(TweenTest, TimeScaleZeroHoldsItAndItGoesOnAfter) {
  Tween::RotateTo(dial, {{"x", 45}, {"time", 2.0f}});
  StepSeconds(world, 1);
  const float held = XAngle();
  world.SetTimeScale(0);
  // Longer than the one second left, so a turn that ignored the time scale would have finished
  // here.
  StepSeconds(world, 5);
  EXPECT_FLOAT_EQ(XAngle(), held);
  world.SetTimeScale(1);
  StepSeconds(world, 1);
  EXPECT_NEAR(XAngle(), 45.0f, 1e-3f);
}

TEST_F(TweenTest, ASecondRotationMidWayStartsFromWhereItIs) {
  Tween::RotateTo(dial, {{"x", 45}, {"time", 2.0f}});
  StepSeconds(world, 1);
  const float midway = XAngle();
  Tween::RotateTo(dial, {{"x", 0}, {"time", 1.5f}});
  StepFrames(world, 1);
  // No jump to either end: it eases away from the angle it had reached.
  EXPECT_LT(XAngle(), midway);
  EXPECT_GT(XAngle(), midway - 1.0f);
  // One frame was stepped above, so this makes 0.75 seconds in all, half of 1.5. Half way from
  // about 22.5 to 0 is about 11.25.
  StepSeconds(world, 0.75 - testing_support::kFrame);
  EXPECT_NEAR(XAngle(), midway / 2, 0.5f);
  StepSeconds(world, 0.75);
  EXPECT_NEAR(XAngle(), 0.0f, 1e-3f);
  // The first rotation was replaced, not left to pull it back to 45.
  StepSeconds(world, 2);
  EXPECT_NEAR(XAngle(), 0.0f, 1e-3f);
}

struct AxisCase {
  const char* name;
  Vec3 axis;
};

class TweenAxisTest : public TweenTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(TweenAxisTest, TurnsAboutTheNamedAxis) {
  Tween::RotateTo(dial, {{GetParam().name, 60}, {"time", 0.5f}});
  StepSeconds(world, 0.5);
  EXPECT_LT(AngleBetween(dial.transform().localRotation,
                         glm::angleAxis(glm::radians(60.0f), GetParam().axis)),
            0.01f);
}

INSTANTIATE_TEST_SUITE_P(Axes, TweenAxisTest,
                         ::testing::Values(AxisCase{"x", {1, 0, 0}}, AxisCase{"y", {0, 1, 0}},
                                           AxisCase{"z", {0, 0, 1}}));

TEST_F(TweenTest, AxesNotNamedKeepTheirAngles) {
  // A heading past 90 degrees, which an x-first reading would turn into flipped x and z.
  dial.transform().localRotation = Euler(0, 150, -20);
  // Only x is named, so y and z have to be read from the rotation set directly on the transform.
  Tween::RotateTo(dial, {{"x", 45}, {"time", 1}});
  StepSeconds(world, 0.5);
  EXPECT_LT(AngleBetween(dial.transform().localRotation, Euler(22.5f, 150, -20)), 0.5f);
  StepSeconds(world, 0.5);
  EXPECT_LT(AngleBetween(dial.transform().localRotation, Euler(45, 150, -20)), 0.01f);
}

TEST_F(TweenTest, AnglesItSetCarryOverWhereReadingThemBackWouldBeAmbiguous) {
  // Tipped past 90 about x, the rotation also reads as (60, 180, 180).
  Tween::RotateTo(dial, {{"x", 120}, {"time", 0}});
  // Now x and z are the ones not named. Reading them back as 60 and 180 would end the turn at (60,
  // 30, 180) instead of (120, 30, 0).
  Tween::RotateTo(dial, {{"y", 30}, {"time", 1}});
  StepSeconds(world, 1);
  EXPECT_LT(AngleBetween(dial.transform().localRotation, Euler(120, 30, 0)), 0.01f);
}

TEST_F(TweenTest, TakesTheShortWayRound) {
  dial.transform().localRotation = Euler(10, 0, 0);
  // From 10 to 350 is 20 degrees down or 340 up. The pitch reads 350 as -10.
  Tween::RotateTo(dial, {{"x", 350}, {"time", 1}});
  StepSeconds(world, 0.5);
  EXPECT_NEAR(XAngle(), 0.0f, 0.5f);  // through 0, not through 180
  StepSeconds(world, 0.5);
  EXPECT_NEAR(XAngle(), -10.0f, 1e-3f);
}

TEST_F(TweenTest, ZeroTimeTurnsAtOnce) {
  ASSERT_TRUE(Tween::RotateTo(dial, {{"x", 30}, {"time", 0}}));
  EXPECT_NEAR(XAngle(), 30.0f, 1e-3f);
  EXPECT_FALSE(Tween::IsRunning(dial));
}

TEST_F(TweenTest, DeactivatingStopsItWhereItIs) {
  Tween::RotateTo(dial, {{"x", 45}, {"time", 2.0f}});
  StepSeconds(world, 1);
  dial.SetActive(false);
  const float stopped = XAngle();
  StepSeconds(world, 0.5);
  dial.SetActive(true);
  // Deactivating drops the turn for good; it does not pause it as a time scale of 0 does.
  EXPECT_FALSE(Tween::IsRunning(dial));
  StepSeconds(world, 2);
  EXPECT_FLOAT_EQ(XAngle(), stopped);
}

TEST_F(TweenTest, DestroyingTheObjectMidWayIsSafe) {
  Tween::RotateTo(dial, {{"x", 45}, {"time", 2.0f}});
  StepSeconds(world, 1);
  world.Destroy(dial);
  // Runs past the moment the turn was due to end, so a tween still holding the object would touch
  // it here.
  StepSeconds(world, 2);
  EXPECT_EQ(world.Find("Dial"), nullptr);
}

TEST_F(TweenTest, LaterDuplicatesWin) {
  engine::TweenParams p{{"x", 10}, {"time", 0}, {"x", 20}};
  // The second x replaces the first in place and adds no entry.
  EXPECT_EQ(p.items().size(), 2u);
  EXPECT_EQ(p.Number("x"), 20.0);
  Tween::RotateTo(dial, p);
  EXPECT_NEAR(XAngle(), 20.0f, 1e-3f);
}

TEST_F(TweenTest, UnknownNamesAreIgnoredWithOneLine) {
  ASSERT_TRUE(Tween::RotateTo(dial, {{"x", 45}, {"speed", 3}, {"easetype", 1}, {"time", 1}}));
  // Two unknown names share one message, listed in the order given, and the turn still starts.
  EXPECT_EQ(log.ErrorCount(), 1);
  EXPECT_TRUE(log.Contains(engine::Severity::Error, "speed, easetype"));
  StepSeconds(world, 1);
  EXPECT_NEAR(XAngle(), 45.0f, 1e-3f);
}

struct RefusedCase {
  const char* why;
  engine::TweenParams params;
  bool inactive;
};

class TweenRefusedTest : public TweenTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(TweenRefusedTest, ChangesNothingAndSaysWhy) {
  Tween::RotateTo(dial, {{"x", 30}, {"time", 2}});
  StepSeconds(world, 1);
  const Quat before = dial.transform().localRotation;
  if (GetParam().inactive) dial.SetActive(false);
  // Cleared after the setup, so the count of 1 below belongs to the refusal alone.
  log.Clear();

  EXPECT_FALSE(Tween::RotateTo(dial, GetParam().params));
  EXPECT_EQ(log.ErrorCount(), 1);
  EXPECT_EQ(dial.transform().localRotation, before);
  // A refusal leaves the rotation already playing alone.
  if (!GetParam().inactive) {
    // Plays the second half of the two-second turn. An inactive object is left out because
    // deactivating has already ended its turn.
    StepSeconds(world, 1);
    EXPECT_NEAR(XAngle(), 30.0f, 1e-3f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, TweenRefusedTest,
    ::testing::Values(RefusedCase{"no axis", {{"time", 1}}, false},
                      RefusedCase{"nan angle", {{"x", std::nanf("")}}, false},
                      RefusedCase{"endless time", {{"x", 5}, {"time", INFINITY}}, false},
                      RefusedCase{"inactive object", {{"x", 5}}, true}),
    [](const auto& test) {
      // Test names may hold only letters, digits and underscores, so "nan angle" becomes
      // nan_angle.
      std::string n = test.param.why;
      for (auto& c : n) c = c == ' ' ? '_' : c;
      return n;
    });

}  // namespace
