// The rider on a vehicle: thrown off by a fast hit on something ahead, and only then.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/rider.h"
#include "support/frames.h"

using namespace engine;
using testing_support::StepFrames;

namespace {

ClipRef CrashClip() {
  auto clip = std::make_shared<AudioClip>();
  clip->name = "crash";
  clip->samples.assign(44100, 0.0f);  // a second, so it is still playing when looked at
  return clip;
}

void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A bike at (5, 0, 0) heading along +x, turned so that a wrong axis or a local-space probe
// shows. Its front, where the probe sits, is at x = 6.
class RiderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bike = &world.CreateObject("Bike");
    bike->transform().localPosition = {5, 0, 0};
    bike->transform().localRotation = Quat(glm::radians(Vec3(0, 90, 0)));
    body = &bike->AddComponent<Rigidbody>();
    body->isKinematic = true;
    bike->AddComponent<BoxCollider>().size = {0.6f, 1, 2};

    auto& front = world.CreateObject("Probe", bike);
    front.transform().localPosition = {0, 0, 1};
    figure = &world.CreateObject("Figure", bike);
    figure->transform().localPosition = {0, 1.2f, -0.2f};  // clear of the frame
    figure->transform().localRotation = Quat(glm::radians(Vec3(10, 0, 0)));

    rider = &bike->AddComponent<Rider>();
    rider->probe = &front;
    rider->riderFigure = figure;
    rider->crashSound = crashSound;
    rider->speed = [this] { return kmh; };
    rider->onCrash = [this] { ++crashes; };
  }

  // A solid (or trigger) face across the way, `gap` beyond the bike's front.
  GameObject& Wall(float gap, bool trigger = false) {
    auto& wall = world.CreateObject("Wall");
    wall.transform().localPosition = {6 + gap + 0.5f, 0, 0};
    auto& box = wall.AddComponent<BoxCollider>();
    box.size = {1, 4, 8};
    box.isTrigger = trigger;
    return wall;
  }

  World world;
  ClipRef crashSound = CrashClip();
  GameObject* bike = nullptr;
  Rigidbody* body = nullptr;
  GameObject* figure = nullptr;
  Rider* rider = nullptr;
  float kmh = 0;
  int crashes = 0;
};

TEST_F(RiderTest, OnlyAFastHitOnASolidWithinReachIsACrash) {
  struct Case {
    const char* name;
    float gap;
    float kmh;
    bool trigger;
    bool crash;
  } cases[] = {
      {"fast into a wall", 0.5f, 60, false, true},
      {"slow into a wall", 0.5f, 40, false, false},
      {"at the crash speed itself", 0.5f, 50, false, false},
      {"the wall just out of reach", 1.1f, 60, false, false},
      {"a trigger ahead", 0.5f, 60, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kmh = c.kmh;
    auto& wall = Wall(c.gap, c.trigger);
    StepFrames(world, 5);
    EXPECT_EQ(crashes, c.crash ? 1 : 0);
    EXPECT_EQ(rider->crashed(), c.crash);
    EXPECT_EQ(figure->parent() == nullptr, c.crash);
    if (c.crash) return;  // the rider is done; the misses ran first
    world.DestroyImmediate(wall);
  }
}

TEST_F(RiderTest, ACrashPlaysTheSoundThrowsTheFigureOffAndHappensOnce) {
  kmh = 60;
  const Vec3 seat = figure->transform().position();
  const Quat seated = figure->transform().rotation();
  Wall(0.5f);
  world.Frame(testing_support::kFrame);  // crashes in this frame's update
  ASSERT_EQ(crashes, 1);

  const auto sources = bike->GetComponents<AudioSource>();
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0]->clip, crashSound);
  EXPECT_TRUE(sources[0]->isPlaying());

  // Off the bike where it sat, with a body of its own to tumble on.
  EXPECT_EQ(figure->parent(), nullptr);
  EXPECT_EQ(bike->childCount(), 1);
  ExpectNear(figure->transform().position(), seat);
  EXPECT_NEAR(std::abs(glm::dot(figure->transform().rotation(), seated)), 1, 1e-5f);
  auto* thrown = figure->GetComponent<Rigidbody>();
  ASSERT_NE(thrown, nullptr);
  EXPECT_FALSE(thrown->isKinematic);
  EXPECT_NE(figure->GetComponent<Collider>(), nullptr);

  StepFrames(world, 30);  // still against the wall, still fast
  EXPECT_EQ(crashes, 1);
  EXPECT_EQ(bike->GetComponents<AudioSource>().size(), 1u);
  EXPECT_LT(figure->transform().position().y, seat.y);  // falling on its own
}

TEST_F(RiderTest, TheVehiclesOwnPartsAreNoCrashButDoNotHideWhatIsBeyondThem) {
  kmh = 60;
  auto& basket = world.CreateObject("Basket", bike);
  basket.transform().localPosition = {0, 0, 1.3f};
  basket.AddComponent<BoxCollider>().size = Vec3(0.3f);
  StepFrames(world, 5);
  EXPECT_EQ(crashes, 0);

  Wall(0.8f);
  StepFrames(world, 1);
  EXPECT_EQ(crashes, 1);
}

TEST_F(RiderTest, WithoutASpeedSourceItReadsTheBodysSpeed) {
  struct Case {
    float kmh;
    bool crash;
  } cases[] = {{40, false}, {60, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kmh);
    World w;
    auto& car = w.CreateObject("Bike");
    auto& carBody = car.AddComponent<Rigidbody>();
    carBody.useGravity = false;
    car.AddComponent<BoxCollider>().size = {0.6f, 1, 2};
    carBody.SetVelocity({0, 0, c.kmh / 3.6f});
    auto& wall = w.CreateObject("Wall");
    wall.transform().localPosition = {0, 0, 2};
    wall.AddComponent<BoxCollider>();
    auto& r = car.AddComponent<Rider>();  // no probe either: it looks from the bike itself
    int heard = 0;
    r.onCrash = [&heard] { ++heard; };
    StepFrames(w, 5);
    EXPECT_EQ(heard, c.crash ? 1 : 0);
  }
}

}  // namespace
