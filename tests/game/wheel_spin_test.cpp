// Wheels that roll with the ground and front wheels that steer, on the player's car and on
// anything that moves without the vehicle simulation.
#include "game/wheel_spin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/gameplay_fixture.h"
#include "platform/render.h"
#include "platform/vehicle.h"

namespace {

using engine::Vec3;

// Where a wheel heads, in the world: across its axle, whatever it has rolled.
Vec3 WheelForward(engine::GameObject& wheel) {
  const Vec3 axle = wheel.transform().rotation() * Vec3(1, 0, 0);
  return glm::normalize(glm::cross(axle, Vec3(0, 1, 0)));
}

float SignedYaw(Vec3 from, Vec3 to, Vec3 up) {
  return std::atan2(glm::dot(glm::cross(from, to), up), glm::dot(from, to));
}

TEST(WheelSpinTest, AnObjectThatMovesRollsItsWheelsAndSteersTheFrontPairIntoItsTurn) {
  engine::World world;
  auto& car = world.CreateObject("Car");
  auto& spin = car.AddComponent<game::WheelSpin>();
  spin.radius = 0.5f;
  spin.wheelbase = 2.5f;
  for (int i = 0; i < 4; ++i) spin.wheels.emplace_back(&world.CreateObject("W", &car));
  world.Frame(0.02);

  // A straight half metre a frame for a turn of the wheel (2 pi r = 3.14 m): spun forward,
  // the front pair straight.
  float rolled = 0;
  for (int frame = 0; frame < 5; ++frame) {
    car.transform().localPosition += Vec3(0, 0, 0.5f);
    world.Frame(0.02);
    rolled += 1.0f;  // 0.5 m over a radius of 0.5 m
    if (frame == 0) {
      const Vec3 rearTop = spin.wheels[2]->transform().up();
      EXPECT_GT(rearTop.z, 0.5f) << "the top of a wheel rolling forward goes forward";
    }
  }
  EXPECT_NEAR(spin.spin(), std::fmod(rolled, 6.28318531f), 1e-3f);
  EXPECT_NEAR(spin.steer(), 0, 1e-4f);

  // A curve to the right: the front wheels turn right, the rear ones stay straight.
  for (int frame = 0; frame < 60; ++frame) {
    auto& t = car.transform();
    t.localRotation = glm::angleAxis(-0.02f, Vec3(0, 1, 0)) * t.localRotation;
    t.localPosition += t.forward() * 0.3f;
    world.Frame(0.02);
  }
  // Which way is right depends on the axes, so compare with where the car itself went.
  const Vec3 carForward = car.transform().forward();
  const Vec3 up(0, 1, 0);
  const float turnDir = SignedYaw(Vec3(0, 0, 1), carForward, up);
  ASSERT_NE(turnDir, 0);
  const float frontYaw = SignedYaw(carForward, WheelForward(*spin.wheels[0]), up);
  EXPECT_GT(frontYaw * turnDir, 0.05f) << "front wheels point into the turn";
  EXPECT_NEAR(SignedYaw(carForward, WheelForward(*spin.wheels[3]), up), 0, 1e-4f);
}

TEST(WheelSpinTest, WheelsOfAStandingObjectKeepTheirWorldPose) {
  engine::World world;
  auto& car = world.CreateObject("Car");
  auto& spin = car.AddComponent<game::WheelSpin>();
  for (int i = 0; i < 4; ++i) spin.wheels.emplace_back(&world.CreateObject("W", &car));
  car.transform().localPosition = Vec3(0, 0, 1);
  world.Frame(0.02);
  world.Frame(0.02);
  for (auto& wheel : spin.wheels) {  // worked out once
    const auto& t = wheel->transform();
    (void)t.position();
    (void)t.rotation();
    (void)t.localToWorld();
  }
  world.Frame(0.02);
  for (auto& wheel : spin.wheels) EXPECT_FALSE(wheel->transform().worldPoseDirty());

  car.transform().localPosition = Vec3(0, 0, 2);  // rolling again turns them
  world.Frame(0.02);
  EXPECT_NEAR(spin.spin(), 1 / spin.radius, 1e-4f);
  EXPECT_TRUE(spin.wheels[0]->transform().worldPoseDirty());
}

TEST(WheelSpinTest, WheelsOutOfTheCameraViewStayAsTheyAreAndTurnOnceInView) {
  engine::World world;
  auto& eye = world.CreateObject("Eye");
  eye.SetTag("MainCamera");
  eye.AddComponent<engine::Camera>();
  auto& car = world.CreateObject("Car");
  car.transform().localPosition = Vec3(0, 0, -40);  // behind the camera, which looks down +z
  auto& spin = car.AddComponent<game::WheelSpin>();
  spin.radius = 0.5f;
  for (int i = 0; i < 4; ++i) spin.wheels.emplace_back(&world.CreateObject("W", &car));
  world.Frame(0.02);

  auto drive = [&](int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      car.transform().localPosition += Vec3(0, 0, 0.5f);
      world.Frame(0.02);
    }
  };
  drive(5);
  EXPECT_EQ(spin.spin(), 0) << "nobody sees them";
  EXPECT_EQ(Vec3(spin.wheels[0]->transform().localRotation * Vec3(0, 1, 0)), Vec3(0, 1, 0));

  // Turned round to face the car: the wheels pick up from where it is, half a metre a frame
  // over a radius of half a metre.
  eye.transform().localRotation = glm::angleAxis(glm::radians(180.0f), Vec3(0, 1, 0));
  world.Frame(0.02);
  drive(2);
  EXPECT_NEAR(spin.spin(), 2.0f, 1e-4f);
  const Vec3 top = spin.wheels[2]->transform().localRotation * Vec3(0, 1, 0);
  EXPECT_NEAR(top.z, std::sin(2.0f), 1e-4f);

  // Without a camera nothing says what is seen, and every wheel turns.
  world.DestroyImmediate(eye);
  drive(1);
  EXPECT_NEAR(spin.spin(), 3.0f, 1e-4f);
}

class WheelSpinInTheSceneTest : public GamePlayTest {};

TEST_F(WheelSpinInTheSceneTest, ThePlayersCarTurnsItsWheelsFromTheSimulation) {
  Load(1);
  Frames(2);
  auto* car = world.FindObjectOfType<engine::Vehicle>();
  ASSERT_NE(car, nullptr);
  auto* spin = car->gameObject().GetComponent<game::WheelSpin>();
  ASSERT_NE(spin, nullptr);
  ASSERT_EQ(spin->wheels.size(), 4u);
  auto* throttle = car->controls.throttle.get();
  auto* right = car->controls.right.get();
  ASSERT_NE(throttle, nullptr);
  ASSERT_NE(right, nullptr);
  Shown("BikeControlBtns");
  Obj("BikeControlBtns")->SetActive(true);
  throttle->SetPressed(true);
  Seconds(1.5);
  // Rolling forward, and each drawn wheel is where the simulation has it.
  EXPECT_GT(car->speed(), 5);
  for (int i = 0; i < 4; ++i) {
    const auto state = car->wheel(i);
    const engine::Quat drawn = spin->wheels[static_cast<size_t>(i)]->transform().localRotation;
    const auto wanted = glm::angleAxis(state.steer, Vec3(0, 1, 0)) *
                        glm::angleAxis(std::fmod(state.spin, 6.28318531f), Vec3(1, 0, 0));
    EXPECT_NEAR(std::abs(glm::dot(drawn, wanted)), 1.0f, 1e-4f) << "wheel " << i;
  }
  right->SetPressed(true);
  Seconds(0.5);
  EXPECT_GT(car->wheel(0).steer, 0.1f);
  EXPECT_GT(car->wheel(1).steer, 0.1f);
  EXPECT_EQ(car->wheel(2).steer, 0);
  const Vec3 carForward = car->transform().forward();
  const Vec3 carRight = car->transform().rotation() * Vec3(1, 0, 0);
  EXPECT_GT(glm::dot(WheelForward(*spin->wheels[0]), carRight), 0.1f)
      << "the front wheel points right of the car";
  EXPECT_NEAR(glm::dot(WheelForward(*spin->wheels[2]), carForward), 1.0f, 1e-3f);
  throttle->SetPressed(false);
  right->SetPressed(false);
}

}  // namespace
