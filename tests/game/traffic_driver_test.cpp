#include <gtest/gtest.h>

#include "game/traffic_driver.h"
#include "platform/engine.h"
#include "platform/path.h"
#include "platform/physics.h"
#include "support/frames.h"

using engine::Vec3;

namespace {

class TrafficDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& floor = world.CreateObject("Floor");
    floor.transform().SetPosition(Vec3(0, -0.5f, 0));
    floor.AddComponent<engine::BoxCollider>().size = Vec3(400, 1, 400);

    car = &world.CreateObject("Car");
    auto& body = car->AddComponent<engine::Rigidbody>();
    body.isKinematic = true;
    body.useGravity = false;
    car->AddComponent<engine::BoxCollider>().size = Vec3(2, 1.5f, 4.2f);
    follower = &car->AddComponent<engine::PathFollower>();
    // A long, thin loop; between its ends the first side runs straight up +z along x = 0.
    for (float z : {0.0f, 50.0f, 100.0f, 150.0f}) follower->points.push_back(Vec3(0, 0.75f, z));
    for (float z : {150.0f, 100.0f, 50.0f, 0.0f}) follower->points.push_back(Vec3(-6, 0.75f, z));
    driver = &car->AddComponent<game::TrafficDriver>();
    world.Frame(0.02);
  }
  void Steps(int n) { testing_support::StepFrames(world, n, 0.02); }
  engine::GameObject& Block(const char* name, Vec3 at, bool moves) {
    auto& o = world.CreateObject(name);
    o.transform().SetPosition(at);
    o.AddComponent<engine::BoxCollider>().size = Vec3(2, 1.5f, 4);
    if (moves) o.AddComponent<engine::Rigidbody>().mass = 1200;
    return o;
  }

  engine::World world;
  engine::GameObject* car = nullptr;
  engine::PathFollower* follower = nullptr;
  game::TrafficDriver* driver = nullptr;
};

TEST_F(TrafficDriverTest, WaitsBehindAVehicleAndGoesOnWhenItLeaves) {
  Steps(50);
  EXPECT_NEAR(follower->distance(), 9.0f, 1.0f);  // a second at cruising speed
  auto& parked = Block("Parked", Vec3(0, 0.75f, 75), true);
  Steps(500);
  EXPECT_TRUE(driver->blocked());
  const float held = car->transform().position().z;
  EXPECT_LT(75 - held, 2.1f + 8 + 2 + 0.5f);  // stopped at its distance...
  EXPECT_GT(75 - held, 2.1f + 2);             // ...without touching
  Steps(50);
  EXPECT_FLOAT_EQ(car->transform().position().z, held);
  world.DestroyImmediate(parked);
  Steps(50);
  EXPECT_FALSE(driver->blocked());
  EXPECT_GT(car->transform().position().z, held + 5);
}

TEST_F(TrafficDriverTest, HousesAndWallsDoNotStopIt) {
  Block("Wall", Vec3(0, 0.75f, 75), false);
  Steps(400);
  // It drives into a static wall rather than waiting forever at a corner's houses.
  EXPECT_FALSE(driver->blocked());
  EXPECT_GT(car->transform().position().z, 70.0f);
}

// Two cars nose to nose, each waiting for the other: the ring at a busy junction, at its
// smallest. A car that waits for the player instead is in a queue, and keeps waiting.
TEST_F(TrafficDriverTest, CarsWaitingOnEachOtherInARingComeApart) {
  world.DestroyImmediate(*car);
  auto straight = [&](const char* name, float from, float to, int rank) -> game::TrafficDriver& {
    auto& o = world.CreateObject(name);
    auto& body = o.AddComponent<engine::Rigidbody>();
    body.isKinematic = true;
    body.useGravity = false;
    o.AddComponent<engine::BoxCollider>().size = Vec3(2, 1.5f, 4.2f);
    auto& path = o.AddComponent<engine::PathFollower>();
    path.points = {Vec3(0, 0.75f, from), Vec3(0, 0.75f, to)};
    auto& d = o.AddComponent<game::TrafficDriver>();
    d.rank = rank;
    return d;
  };
  auto& north = straight("North", 0, 200, 1);
  auto& south = straight("South", 60, -140, 0);
  auto travelled = [](const game::TrafficDriver& d) {
    return d.gameObject().GetComponent<engine::PathFollower>()->distance();
  };
  Steps(150);  // they meet and stand
  ASSERT_TRUE(north.blocked());
  ASSERT_TRUE(south.blocked());
  EXPECT_EQ(north.blocker(), &south.gameObject());
  const float northAt = travelled(north);
  const float southAt = travelled(south);
  Steps(50);
  EXPECT_FLOAT_EQ(travelled(south), southAt) << "a moment's wait is no ring yet";
  Steps(200);
  EXPECT_GT(travelled(south), southAt + 10) << "the first by rank went on";
  Steps(200);
  EXPECT_GT(travelled(north), northAt + 5) << "and then the other";

  // Behind the player's car (no driver of its own) it is a queue: no going on.
  world.DestroyImmediate(south.gameObject());
  auto& player = Block("Player", north.transform().position() + Vec3(0, 0, 9), true);
  player.GetComponent<engine::Rigidbody>()->useGravity = false;
  Steps(100);
  ASSERT_TRUE(north.blocked());
  const float queued = travelled(north);
  Steps(400);
  EXPECT_FLOAT_EQ(travelled(north), queued);
}

// The car it waits behind gets a driver of its own while it stands there, one that waits for
// this car in turn: the queue has become a ring, and it comes apart like any other.
TEST_F(TrafficDriverTest, AQueueBecomesARingWhenTheCarAheadTakesADriver) {
  driver->rank = 1;
  auto& ahead = Block("Ahead", Vec3(0, 0.75f, 90), true);  // on the straight
  auto& body = *ahead.GetComponent<engine::Rigidbody>();
  body.isKinematic = true;
  body.useGravity = false;
  ahead.transform().SetRotation(glm::angleAxis(glm::radians(180.0f), Vec3(0, 1, 0)));
  Steps(600);
  ASSERT_TRUE(driver->blocked());
  const float queued = follower->distance();

  auto& path = ahead.AddComponent<engine::PathFollower>();
  path.points = {Vec3(0, 0.75f, 90), Vec3(0, 0.75f, -110)};
  auto& second = ahead.AddComponent<game::TrafficDriver>();
  second.rank = 0;
  second.keepDistance = 10;  // far enough to see the car it stopped
  Steps(50);
  ASSERT_TRUE(second.blocked());
  EXPECT_FLOAT_EQ(follower->distance(), queued);
  Steps(250);
  EXPECT_GT(path.distance(), 5) << "the first by rank went on";
}

}  // namespace
