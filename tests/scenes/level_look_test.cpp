// The gameplay level as a player sees it: everything that moves or waits is drawn, the city
// draws in a few batches, meshes sit where the physics puts things, and dressing the level
// moved none of the pieces game code finds by position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "game/gameplay_fixture.h"
#include "game/spawn_handler.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "scenes/city.h"

using engine::GameObject;
using engine::MeshRenderer;
using engine::MeshShape;
using engine::Vec3;

namespace {

// Lowest and highest world height a mesh reaches.
std::pair<float, float> HeightSpan(const MeshRenderer& mesh) {
  const engine::Transform& t = mesh.gameObject().transform();
  const glm::mat3 r = glm::mat3_cast(t.rotation());
  const Vec3 centre = t.position() + t.rotation() * mesh.offset;
  Vec3 size = mesh.size;
  if (mesh.shape == MeshShape::Plane) size.y = 0;  // flat whatever its size says
  float half = 0;
  // Column j of the matrix is local axis j in world space and its element 1 is how far that axis
  // points up. Summed over the three axes this gives half the height of the turned box: a 2 by 4
  // by 6 box rolled a quarter turn about z has its x axis upright, so half is 1. Round shapes are
  // measured by their box too, so a cylinder on its side and spun 45 degrees reads larger than it
  // is.
  for (int j = 0; j < 3; ++j) half += std::abs(r[j][1]) * size[j] / 2;
  return {centre.y - half, centre.y + half};
}

// The flag takes in inactive objects as well, which the vehicle checks rely on: DriverOutside is
// inactive, yet its meshes must be found.
std::vector<MeshRenderer*> MeshesUnder(const GameObject& o) {
  return o.GetComponentsInChildren<MeshRenderer>(true);
}

// Only cylinders count as tyres. Other shapes under the wheels are dropped, so they upset neither
// the count of four nor the height measured at the road.
std::vector<MeshRenderer*> Tyres(const GameObject& wheels) {
  auto meshes = MeshesUnder(wheels);
  std::erase_if(meshes, [](MeshRenderer* m) { return m->shape != MeshShape::Cylinder; });
  return meshes;
}

// With no meshes the result is the largest float, so a check that something stands near the ground
// fails instead of passing on nothing.
float LowestOf(const std::vector<MeshRenderer*>& meshes) {
  float low = std::numeric_limits<float>::max();
  for (auto* m : meshes) low = std::min(low, HeightSpan(*m).first);
  return low;
}

// An exact match on all four channels, alpha included, with no tolerance: two shades a hair apart
// count as different colours.
bool SameColour(const engine::Color& a, const engine::Color& b) {
  return std::tie(a.r, a.g, a.b, a.a) == std::tie(b.r, b.g, b.b, b.a);
}

// Each test starts from a freshly loaded level that has already run one frame. Lookups by a unique
// name go through Obj, while Named gathers every object of a name that repeats, such as the cones.
class LevelLookTest : public GamePlayTest {
 protected:
  void SetUp() override {
    GamePlayTest::SetUp();
    Load(1);
    Frames(1);
  }
  game::SpawnHandler& Spawner() { return *world.FindObjectOfType<game::SpawnHandler>(); }
  GameObject& Vehicle(int n) { return *Obj("Vehicle" + std::to_string(n)); }
  std::vector<GameObject*> Named(const std::string& name) {
    std::vector<GameObject*> out;
    for (auto* root : world.rootObjects()) Collect(*root, name, out);
    return out;
  }

 private:
  // Takes the object itself before its children, and goes on below a match, so a match nested in
  // another is found too.
  static void Collect(GameObject& o, const std::string& name, std::vector<GameObject*>& out) {
    if (o.name() == name) out.push_back(&o);
    for (auto* c : o.children()) Collect(*c, name, out);
  }
};

TEST_F(LevelLookTest, EverythingThatMovesOrWaitsIsDrawn) {
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE("traffic car " + std::to_string(i));
    auto* car = Obj("TrafficCar" + std::to_string(i));
    ASSERT_NE(car, nullptr);
    EXPECT_FALSE(car->GetComponents<MeshRenderer>().empty());
    auto* wheels = car->Find("Wheels");
    ASSERT_NE(wheels, nullptr);
    EXPECT_EQ(Tyres(*wheels).size(), 4u);
    const auto meshes = MeshesUnder(*car);
    EXPECT_TRUE(
        std::any_of(meshes.begin(), meshes.end(), [](MeshRenderer* m) { return m->groundShadow; }));
  }
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE("vehicle " + std::to_string(n));
    auto& v = Vehicle(n);
    EXPECT_FALSE(v.GetChild(0)->GetComponents<MeshRenderer>().empty());  // the body
    auto* wheels = v.Find("Wheels");
    ASSERT_NE(wheels, nullptr);
    EXPECT_EQ(Tyres(*wheels).size(), 4u);
    // Children of the body by index: the seated driver, the pizza box on the seat and the driver
    // outside. The test on pieces found by position pins these same numbers to names.
    for (int part : {4, 11, 12}) {
      EXPECT_FALSE(MeshesUnder(*v.GetChild(0)->GetChild(part)).empty()) << "part " << part;
    }
  }
  // Every template the spawner builds from, and the people of the missions and tests.
  std::vector<game::SpawnHandler::Prefab> prefabs = Spawner().characters;
  prefabs.push_back(Spawner().recipient);
  for (size_t i = 0; i < prefabs.size(); ++i) {
    auto& person = world.Instantiate(prefabs[i]);
    SCOPED_TRACE(person.name());
    EXPECT_FALSE(person.GetChild(0)->GetComponents<MeshRenderer>().empty());
    // The pizza, the phone and the money a person can hold, in that order.
    for (int held : {2, 3, 4}) EXPECT_FALSE(MeshesUnder(*person.GetChild(held)).empty());
    EXPECT_FALSE(person.GetChild(5)->GetComponents<MeshRenderer>().empty());  // the zone
  }
  for (const char* who : {"MissionCustomer1", "Examiner"}) {
    for (auto* person : Named(who)) {
      EXPECT_FALSE(person->GetChild(0)->GetComponents<MeshRenderer>().empty()) << who;
    }
  }
  const auto cones = Named("Cone");
  ASSERT_FALSE(cones.empty());
  for (auto* cone : cones) {
    const auto meshes = cone->GetComponents<MeshRenderer>();
    EXPECT_TRUE(std::any_of(meshes.begin(), meshes.end(),
                            [](MeshRenderer* m) { return m->shape == MeshShape::Cone; }));
  }
}

TEST_F(LevelLookTest, TheWholeLevelDrawsInAFewBatches) {
  // Drawn together: one shape with one texture, lit or not, solid or see-through.
  constexpr size_t kBatchBudget = 12;
  std::set<std::tuple<MeshShape, std::string, bool, bool>> batches;
  size_t meshes = 0;
  for (auto* root : world.rootObjects()) {
    for (auto* m : MeshesUnder(*root)) {
      ++meshes;
      // Colour is left out of the key except for whether it is see-through. A red and a blue box,
      // both solid, lit and with the same texture, make one entry, which is how many colours fit
      // in few batches.
      batches.insert({m->shape, m->material.texture, m->material.unlit, m->material.color.a < 1});
    }
  }
  // Guards the budget below from passing on a nearly empty level: a thousand meshes in 12 batches
  // is over 80 to a batch.
  EXPECT_GT(meshes, 1000u);
  EXPECT_LE(batches.size(), kBatchBudget);
}

TEST_F(LevelLookTest, BuildingsAndCarsComeInManyColours) {
  std::vector<engine::Color> walls;
  // Buildings are numbered from 0 without gaps, so the first missing name ends the list. A gap in
  // the numbering would cut it short, which the count after the loop would notice only if 20 or
  // fewer were left.
  for (int i = 0;; ++i) {
    auto* b = Obj("Building" + std::to_string(i));
    if (b == nullptr) break;
    const auto meshes = b->GetComponents<MeshRenderer>();
    ASSERT_FALSE(meshes.empty());
    // The first mesh on the building stands for its wall colour.
    walls.push_back(meshes.front()->material.color);
  }
  ASSERT_GT(walls.size(), 20u);
  auto distinct = [](const std::vector<engine::Color>& colours) {
    std::vector<engine::Color> seen;
    for (const auto& c : colours) {
      if (std::none_of(seen.begin(), seen.end(), [&c](const auto& s) { return SameColour(s, c); }))
        seen.push_back(c);
    }
    return seen.size();
  };
  // At least half as many colours as buildings, rounded down: 41 buildings need 20.
  EXPECT_GE(distinct(walls), walls.size() / 2);
  // Next-door buildings seldom share a colour.
  int same = 0;
  // Neighbours here are buildings with consecutive numbers. Out of 40, at most 9 such pairs may
  // match.
  for (size_t i = 1; i < walls.size(); ++i) same += SameColour(walls[i - 1], walls[i]) ? 1 : 0;
  EXPECT_LT(same, static_cast<int>(walls.size()) / 4);

  std::vector<engine::Color> paints;
  for (int i = 0; i < 30; ++i) {
    paints.push_back(
        Obj("TrafficCar" + std::to_string(i))->GetComponent<MeshRenderer>()->material.color);
  }
  EXPECT_GE(distinct(paints), 8u);
  // Cars with consecutive numbers must differ, on top of the eight colours overall.
  for (int i = 1; i < 30; ++i) EXPECT_FALSE(SameColour(paints[i - 1], paints[i])) << i;
}

TEST(CityLookTest, LooksComeFromTheCitysOwnDrawsAndLeaveTheGamesAlone) {
  engine::Random::InitState(11);
  const float expected = engine::Random::Value();
  engine::Random::InitState(11);
  const auto city = scenes::GenerateCity(7);
  engine::World world;
  scenes::BuildCity(world, city, world.CreateObject("City"));
  // The generator was seeded again before the city was made, so its next value is still the first
  // one only if neither generating nor building drew from it. A single draw from the game's own
  // random numbers would shift this.
  EXPECT_EQ(engine::Random::Value(), expected);

  // The same seed dresses the same city.
  const auto again = scenes::GenerateCity(7);
  ASSERT_EQ(again.buildings.size(), city.buildings.size());
  for (size_t i = 0; i < city.buildings.size(); ++i) {
    EXPECT_TRUE(SameColour(again.buildings[i].wall, city.buildings[i].wall)) << i;
  }
  ASSERT_FALSE(city.trees.empty());
  for (const auto& tree : city.trees) {
    const bool inAPark = std::any_of(city.parks.begin(), city.parks.end(), [&](const Vec3& p) {
      // Within 24 m of a park's centre on both axes, a square 48 m across.
      return std::abs(tree.position.x - p.x) < 24 && std::abs(tree.position.z - p.z) < 24;
    });
    EXPECT_TRUE(inAPark) << tree.position.x << ", " << tree.position.z;
  }
}

TEST_F(LevelLookTest, WheelsMeetTheRoadWhereThePhysicsHoldsThem) {
  // Traffic stays off while the player cars settle, and comes back at the end to have its own
  // wheels measured. By then it is inactive, so it has to be looked up in a way that still finds
  // it.
  world.FindIncludingInactive("traffic")->SetActive(false);
  // Every player car at once, side by side on the open ground south of the city.
  for (int n = 1; n <= 5; ++n) {
    auto& v = Vehicle(n);
    v.SetActive(false);
    // The cars stand 12 m apart, at x 12 to 60, and start 1 m up so that physics, not the placing,
    // decides their final height. Each is moved while inactive and switched on in its new place.
    v.transform().SetPosition(Vec3(12.0f * static_cast<float>(n), 1.0f, -450));
    v.transform().SetRotation(engine::Quat(1, 0, 0, 0));
    v.SetActive(true);
  }
  // 150 fixed steps, time for the cars to drop and come to rest before anything is measured.
  testing_support::StepSeconds(world, 3, 0.02);
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE("vehicle " + std::to_string(n));
    auto& v = Vehicle(n);
    const auto wheels = Tyres(*v.Find("Wheels"));
    // Each tyre is checked by itself, so a car resting tilted fails even if its lowest wheel
    // touches the road.
    for (auto* wheel : wheels) EXPECT_NEAR(HeightSpan(*wheel).first, 0.0f, 0.05f);
    // The body rides clear of the road.
    EXPECT_GT(LowestOf(v.GetChild(0)->GetComponents<MeshRenderer>()), 0.15f);
  }
  world.FindIncludingInactive("traffic")->SetActive(true);
  for (int i = 0; i < 30; ++i) {
    auto* car = Obj("TrafficCar" + std::to_string(i));
    EXPECT_NEAR(LowestOf(Tyres(*car->Find("Wheels"))), 0.0f, 0.02f) << i;
  }
}

TEST_F(LevelLookTest, ZonesLieOnTheRoadAndPeopleStandOnTheirFloor) {
  auto* customer = world.Find("Customer");
  ASSERT_NE(customer, nullptr);
  auto* zone = customer->Find("PickupZone");
  ASSERT_NE(zone, nullptr);
  const auto marks = zone->GetComponents<MeshRenderer>();
  ASSERT_FALSE(marks.empty());
  for (auto* m : marks) {
    EXPECT_TRUE(m->material.unlit);
    // The underside of the mark: too low and it would sink into the road, too high and it would
    // seem to float.
    const float y = HeightSpan(*m).first;
    EXPECT_GT(y, 0.0f);   // above the asphalt...
    EXPECT_LT(y, 0.08f);  // ...and flat on it
  }
  EXPECT_TRUE(std::any_of(marks.begin(), marks.end(),
                          [](MeshRenderer* m) { return m->material.color.a < 1; }));
  // On the sidewalk's slab, 0.15 m up.
  EXPECT_NEAR(LowestOf(MeshesUnder(*customer->GetChild(0))), 0.15f, 0.01f);
  for (auto* examiner : Named("Examiner")) {
    // Examiners stand at road level, not on the raised slab.
    EXPECT_NEAR(LowestOf(MeshesUnder(*examiner->GetChild(0))), 0.0f, 0.01f);
  }
  for (auto* cone : Named("Cone")) EXPECT_NEAR(LowestOf(MeshesUnder(*cone)), 0.0f, 0.01f);
}

TEST_F(LevelLookTest, DressingMovedNoPieceTheGameFindsByPosition) {
  const std::vector<std::string> personChildren = {"Figure", "Shadow", "PizzaInHand", "Phone",
                                                   "Money"};
  auto childNames = [](const GameObject& o) {
    std::vector<std::string> names;
    for (auto* c : o.children()) names.push_back(c->name());
    return names;
  };
  auto& templ = world.Instantiate(Spawner().characters.front());
  auto names = childNames(templ);
  // Asserted before the names are read, since the lines below take the first five and index the
  // sixth.
  ASSERT_GE(names.size(), 6u);
  // Order matters as well as presence, because these are reached by index. New children belong
  // after the existing ones.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5), personChildren);
  EXPECT_EQ(names[5], "PickupZone");
  EXPECT_EQ(templ.GetChild(5)->GetChild(0)->name(), "StopPose");
  EXPECT_EQ(templ.GetChild(5)->GetComponent<engine::BoxCollider>()->size, Vec3(6, 3, 8));

  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE("vehicle " + std::to_string(n));
    auto& v = Vehicle(n);
    names = childNames(v);
    ASSERT_GE(names.size(), 3u);
    // Only the first three are pinned, so more children may follow them. The body below is
    // stricter: it must have exactly 13, and even one added at the end fails.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"Body", "CrashProbe", "RiderFigure"}));
    auto* body = v.GetChild(0);
    ASSERT_EQ(body->childCount(), 13);
    EXPECT_EQ(body->GetChild(4)->name(), "DriverSeated");
    EXPECT_EQ(body->GetChild(11)->name(), "PizzaBoxOnSeat");
    EXPECT_EQ(body->GetChild(12)->name(), "DriverOutside");
    EXPECT_FALSE(body->GetChild(12)->activeSelf());
    EXPECT_EQ(v.GetComponent<engine::BoxCollider>()->size, Vec3(2, 1.5f, 4.4f));
    // No part of the dressing collides: a second collider would touch every zone twice.
    EXPECT_EQ(v.GetComponentsInChildren<engine::Collider>(true).size(), 1u);
  }
  for (int i = 0; i < 30; ++i) {
    auto* car = Obj("TrafficCar" + std::to_string(i));
    // Traffic cars carry two colliders each, where a player car has one.
    EXPECT_EQ(car->GetComponentsInChildren<engine::Collider>(true).size(), 2u) << i;
  }
}

TEST_F(LevelLookTest, TheCameraChasesTheCarFromBehindAndAbove) {
  // With traffic off no other car can knock the taxi about while the camera takes 30 frames to
  // settle behind it.
  world.FindIncludingInactive("traffic")->SetActive(false);
  Frames(30);
  auto& taxi = *Spawner().taxi;
  auto* camera = engine::Camera::Main(world);
  ASSERT_NE(camera, nullptr);
  const engine::Transform& cam = camera->transform();
  const Vec3 fromCar = cam.position() - taxi.transform().position();
  // The dot product with the car's forward direction is the distance along it in metres, negative
  // behind. An offset of 8 m straight back gives -8 and passes.
  EXPECT_LT(glm::dot(fromCar, taxi.transform().forward()), -5.0f);  // well behind it
  EXPECT_GT(fromCar.y, 2.0f);                                       // and above
  // Looking down the road over the car.
  EXPECT_GT(glm::dot(cam.forward(), taxi.transform().forward()), 0.9f);
  EXPECT_LT(cam.forward().y, 0.0f);
}

}  // namespace
