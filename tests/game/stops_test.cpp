#include "game/stops.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/engine.h"
#include "platform/physics.h"

namespace {

// A zone as the level makes them: a trigger box with its stopping pose as first child.
engine::GameObject& Zone(engine::World& w, const std::string& name, const char* tag, float x) {
  auto& zone = w.CreateObject(name);
  zone.SetTag(tag);
  zone.transform().localPosition = engine::Vec3(x, 1.5f, 0);
  zone.AddComponent<engine::BoxCollider>().isTrigger = true;
  w.CreateObject("StopPose", &zone);
  return zone;
}

TEST(StopsTest, TheOrderOnBoardComesBeforeTheNearerPickUp) {
  engine::World w;
  auto& nearPickUp = Zone(w, "NearPickUp", "Customer", 10);
  Zone(w, "FarPickUp", "Customer", 60);
  auto& dropOff = Zone(w, "DropOff", "ReachPoint", 200);
  // Tagged like a zone but no trigger: a mission customer's figure, never a stop.
  w.CreateObject("Figure").SetTag("Customer");

  EXPECT_EQ(game::WaitingStops(w).size(), 3u);
  EXPECT_EQ(game::NextStop(w, engine::Vec3(0)), &dropOff);
  dropOff.SetActive(false);
  EXPECT_EQ(game::NextStop(w, engine::Vec3(0)), &nearPickUp);
  EXPECT_EQ(game::NextStop(w, engine::Vec3(70, 0, 0)), w.Find("FarPickUp"));
  nearPickUp.SetActive(false);
  w.Find("FarPickUp")->SetActive(false);
  EXPECT_EQ(game::NextStop(w, engine::Vec3(0)), nullptr);
}

}  // namespace
