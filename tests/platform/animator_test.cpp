/*
 * Tests how an animator turns named flags into a state and times it. "receive" wins over "idle"
 * whichever is set first, and other flags leave "default". The state's clock runs on scaled game
 * time, so it stands still at time scale 0, and restarts when the state changes but not when a
 * flag is set again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/animator.h"
#include "platform/engine.h"
#include "support/frames.h"

using testing_support::StepSeconds;

namespace {

class AnimatorTest : public ::testing::Test {
 protected:
  engine::World world;
  // Bound when the fixture is built, so `world` has to stay declared above it.
  engine::Animator& anim = world.CreateObject("Passenger").AddComponent<engine::Animator>();
};

TEST_F(AnimatorTest, FlagsReadBackAndUnknownOnesAreFalse) {
  EXPECT_FALSE(anim.GetBool("walk"));
  anim.SetBool("walk", true);
  anim.SetBool("wave", false);
  EXPECT_TRUE(anim.GetBool("walk"));
  EXPECT_FALSE(anim.GetBool("wave"));
  EXPECT_FALSE(anim.GetBool("Walk"));  // names are exact
  anim.SetBool("walk", false);
  EXPECT_FALSE(anim.GetBool("walk"));
}

struct StateCase {
  std::vector<std::string> set;
  const char* state;
};

class AnimatorStateTest : public AnimatorTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(AnimatorStateTest, StateFollowsTheFlags) {
  for (const auto& name : GetParam().set) anim.SetBool(name, true);
  EXPECT_EQ(anim.state(), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(Flags, AnimatorStateTest,
                         ::testing::Values(StateCase{{}, "default"}, StateCase{{"walk"}, "default"},
                                           StateCase{{"idle"}, "idle"},
                                           StateCase{{"receive"}, "receive"},
                                           StateCase{{"idle", "receive"}, "receive"},
                                           StateCase{{"receive", "idle"}, "receive"}));

TEST_F(AnimatorTest, StateTimeCountsGameTimeAndRestartsOnlyWhenTheStateChanges) {
  anim.SetBool("idle", true);
  StepSeconds(world, 1);
  EXPECT_NEAR(anim.stateTime(), 1.0, 1e-6);

  anim.SetBool("idle", true);  // same state: keeps counting
  // Neither call changes the state, so the clock runs on: 1 + 0.5 = 1.5 seconds.
  anim.SetBool("walk", true);
  StepSeconds(world, 0.5);
  EXPECT_NEAR(anim.stateTime(), 1.5, 1e-6);

  // At scale 0 the three seconds stepped add nothing to the 1.5.
  world.SetTimeScale(0);
  StepSeconds(world, 3);
  EXPECT_NEAR(anim.stateTime(), 1.5, 1e-6);
  world.SetTimeScale(1);

  anim.SetBool("receive", true);
  EXPECT_EQ(anim.state(), "receive");
  EXPECT_EQ(anim.stateTime(), 0);
  StepSeconds(world, 0.25);
  anim.SetBool("receive", false);  // back to idle, which starts over
  EXPECT_EQ(anim.state(), "idle");
  EXPECT_EQ(anim.stateTime(), 0);
}

}  // namespace
