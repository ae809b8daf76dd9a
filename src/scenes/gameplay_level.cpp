// The level of the gameplay scene: a stretch of city street with its spawn points, the
// vehicles, customer templates, traffic, the ten missions and the three driving tests.
#include <array>
#include <string>

#include "game/game_constants.h"
#include "game/player_trigger_handler.h"
#include "game/spawn_handler.h"
#include "game/traffic_driver.h"
#include "game/world_actors.h"
#include "platform/animator.h"
#include "platform/path.h"
#include "platform/physics.h"
#include "platform/rider.h"
#include "platform/vehicle.h"
#include "scenes/gameplay_parts.h"

namespace scenes {
namespace {

using engine::GameObject;
using engine::Quat;
using engine::Vec3;
using engine::World;

constexpr float kVehicleHalfHeight = 0.75f;
constexpr float kCurbX = 8;  // customers wait this far from the road's centre line
constexpr float kLaneX = 3;  // where the vehicle stops beside them
constexpr std::array<int, 11> kMissionCustomers = {0, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};

Quat Yaw(float degrees) {
  return glm::angleAxis(glm::radians(degrees), Vec3(0, 1, 0));
}

GameObject& Marker(World& w, GameObject* parent, const std::string& name, Vec3 position,
                   float yaw = 0) {
  auto& m = w.CreateObject(name, parent);
  m.transform().localPosition = position;
  m.transform().localRotation = Yaw(yaw);
  return m;
}

// A trigger zone of `tag` in front of a person, with the pose the vehicle stops in.
void Zone(World& w, GameObject& person, const char* name, const char* tag) {
  auto& zone = Marker(w, &person, name, Vec3(0, 1.5f, kCurbX - kLaneX));
  zone.SetTag(tag);
  auto& box = zone.AddComponent<engine::BoxCollider>();
  box.isTrigger = true;
  box.size = Vec3(6, 3, 8);
  // Facing along the road, wheels on the ground.
  Marker(w, &zone, "StopPose", Vec3(0, kVehicleHalfHeight - 1.5f, 0), 90);
}

// A person with the hand-over pieces at the child indices the stops switch on.
GameObject& Person(World& w, GameObject* parent, const std::string& name) {
  auto& p = w.CreateObject(name, parent);
  p.AddComponent<engine::Animator>();
  Marker(w, &p, "Figure", Vec3(0, 0.9f, 0));
  Marker(w, &p, "Shadow", Vec3(0));
  Marker(w, &p, "PizzaInHand", Vec3(0.3f, 1, 0.2f)).SetActive(false);
  Marker(w, &p, "Phone", Vec3(-0.2f, 1.5f, 0));
  Marker(w, &p, "Money", Vec3(0.3f, 1.2f, 0.3f)).SetActive(false);
  auto& boxes = p.AddComponent<game::pizzaboxoff>();
  boxes.receivepizzabox = p.GetChild(2);
  return p;
}

void BuildGround(World& w, GamePlayParts& parts) {
  parts.map = &w.CreateObject("map");
  auto& ground = Marker(w, parts.map, "Ground", Vec3(0, -0.5f, 0));
  ground.AddComponent<engine::BoxCollider>().size = Vec3(600, 1, 600);
  auto& door = Marker(w, parts.map, "PizzaShopDoor", Vec3(kCurbX + 4, 1, -30));
  door.AddComponent<game::DoorOpenClose>();
}

void BuildTraffic(World& w, GamePlayParts& parts) {
  parts.waypointSystem = &w.CreateObject("waypointSystem");
  const std::array<Vec3, 4> corners = {Vec3(-40, 0.75f, -150), Vec3(-40, 0.75f, 150),
                                       Vec3(-60, 0.75f, 150), Vec3(-60, 0.75f, -150)};
  std::vector<Vec3> route;
  for (size_t i = 0; i < corners.size(); ++i) {
    Marker(w, parts.waypointSystem, "Waypoint" + std::to_string(i), corners[i]);
    // Points every 10 m keep the smooth path on its lane; only the corners round off.
    const Vec3 next = corners[(i + 1) % corners.size()];
    const int pieces = std::max(1, static_cast<int>(glm::distance(corners[i], next) / 10));
    for (int k = 0; k < pieces; ++k) {
      route.push_back(corners[i] + (next - corners[i]) * (static_cast<float>(k) / pieces));
    }
  }
  parts.traffic = &w.CreateObject("traffic");
  for (int i = 0; i < 4; ++i) {
    auto& car = Marker(w, parts.traffic, "TrafficCar" + std::to_string(i), corners[0]);
    car.SetTag("Traffic");
    auto& body = car.AddComponent<engine::Rigidbody>();
    body.isKinematic = true;
    body.useGravity = false;
    car.AddComponent<engine::BoxCollider>().size = Vec3(2, 1.5f, 4.2f);
    auto& near = car.AddComponent<engine::BoxCollider>();
    near.isTrigger = true;
    near.size = Vec3(2.6f, 1.6f, 5);
    auto& path = car.AddComponent<engine::PathFollower>();
    path.points = route;
    path.SetDistance(160.0f * static_cast<float>(i));
    car.AddComponent<game::AiCarStopScript>();
    car.AddComponent<game::TrafficDriver>();
  }
}

game::SpawnHandler::Prefab CustomerTemplate(int look) {
  return [look](World& w) -> GameObject& {
    auto& person = Person(w, nullptr, "CustomerTemplate" + std::to_string(look));
    Zone(w, person, "PickupZone", "Customer");
    return person;
  };
}

GameObject& MakeVehicle(World& w, int number) {
  auto& v = w.CreateObject("Vehicle" + std::to_string(number));
  v.SetTag("Player");
  auto& body = v.AddComponent<engine::Rigidbody>();
  body.mass = 1200;
  body.drag = 0.05f;
  v.AddComponent<engine::BoxCollider>().size = Vec3(2, 2 * kVehicleHalfHeight, 4.4f);
  // Parts the drop-off switches: 4 and 11 ride along, 12 is the driver stepping out.
  auto& shell = Marker(w, &v, "Body", Vec3(0));
  for (int i = 0; i < 13; ++i) Marker(w, &shell, "Part" + std::to_string(i), Vec3(0));
  shell.GetChild(4)->SetName("DriverSeated");
  shell.GetChild(11)->SetName("PizzaBoxOnSeat");
  shell.GetChild(12)->SetName("DriverOutside");
  shell.GetChild(12)->SetActive(false);

  auto& drive = v.AddComponent<engine::Vehicle>();
  drive.tuning = engine::VehicleTuning::Preset(number);
  // The crash probe looks ahead from the front bumper; the figure is what a crash throws off.
  auto& rider = v.AddComponent<engine::Rider>();
  rider.probe = &Marker(w, &v, "CrashProbe", Vec3(0, 0.2f, 2.25f));
  // No collider of its own until it is thrown: a second collider would touch every zone twice.
  rider.riderFigure = &Marker(w, &v, "RiderFigure", Vec3(-0.4f, 1.9f, 0));
  engine::Ref<engine::Vehicle> speedo(&drive);
  rider.speed = [speedo] { return speedo ? speedo->speed() : 0.0f; };
  rider.onCrash = [] {
    if (auto* c = game::GamePlayScript::_instance.get()) c->LevelFailed();
  };
  v.SetActive(false);
  return v;
}

void BuildMissions(World& w, GamePlayParts& parts, game::SpawnHandler& spawner) {
  auto& all = w.CreateObject("Missions");
  spawner.missions.emplace_back();  // element 0 is not a mission
  for (int m = 1; m <= game::GameConstants::kMissionCount; ++m) {
    auto& layout = w.CreateObject("Mission" + std::to_string(m), &all);
    Marker(w, &layout, "StartMarker", Vec3(0, kVehicleHalfHeight, -10.0f * m), 0);
    for (int j = 0; j < kMissionCustomers[static_cast<size_t>(m)]; ++j) {
      const float side = j % 2 == 0 ? 1.0f : -1.0f;
      auto& person = Person(w, &layout, "MissionCustomer" + std::to_string(j + 1));
      person.SetTag("Customer");
      // Beyond the vehicle spawn points, so no drop-off zone covers one.
      person.transform().localPosition = Vec3(side * kCurbX, 0, 80.0f + 70.0f * j);
      person.transform().localRotation = Yaw(side > 0 ? -90 : 90);
      Zone(w, person, "DropZone", "ReachPoint");
      if (j > 0) person.SetActive(false);
    }
    layout.SetActive(false);
    spawner.missions.emplace_back(&layout);
  }
  (void)parts;
}

void BuildDrivingTests(World& w, game::SpawnHandler& spawner) {
  auto& all = w.CreateObject("DrivingTests");
  spawner.drivingTest.emplace_back();  // element 0 is not a test
  for (int t = 1; t <= game::GameConstants::kDrivingTestCount; ++t) {
    auto& layout = w.CreateObject("DrivingTest" + std::to_string(t), &all);
    layout.transform().localPosition = Vec3(150.0f * t, 0, 0);
    Marker(w, &layout, "StartMarker", Vec3(0, kVehicleHalfHeight, 0), 0);
    // Cones narrow the lane more with each test.
    const float gap = 4.0f - 0.5f * static_cast<float>(t);
    const int pairs = 6 + 4 * t;
    for (int i = 0; i < pairs; ++i) {
      for (float side : {-1.0f, 1.0f}) {
        auto& cone = Marker(w, &layout, "Cone", Vec3(side * gap, 0.5f, 15.0f + 8.0f * i));
        cone.SetTag("Hurdles");
        auto& box = cone.AddComponent<engine::BoxCollider>();
        box.isTrigger = true;
        box.size = Vec3(0.6f, 1, 0.6f);
      }
    }
    auto& examiner = Person(w, &layout, "Examiner");
    // Past the last cones, so the finish is reached only through the lane.
    examiner.transform().localPosition = Vec3(kCurbX, 0, 15.0f + 8.0f * pairs + 20.0f);
    examiner.transform().localRotation = Yaw(-90);
    Zone(w, examiner, "FinishZone", "ReachPoint");
    layout.SetActive(false);
    spawner.drivingTest.emplace_back(&layout);
  }
}

}  // namespace

void BuildLevel(World& w, GamePlayParts& parts) {
  const auto crash = w.clips().Load("sounds/crash.ogg");
  BuildGround(w, parts);
  BuildTraffic(w, parts);

  auto& taxiPoints = w.CreateObject("TaxiSpawnPoints");
  for (int i = 0; i < 4; ++i) {
    Marker(w, &taxiPoints, "TaxiSpawnPoint" + std::to_string(i),
           Vec3(kLaneX, kVehicleHalfHeight, -30.0f + 20.0f * i), 0);
  }

  // The spawner's own children are the customer spawn points; it is built before the
  // controller so that the controller's creation runs after it.
  auto& spawnerObject = w.CreateObject("SpawnHandler");
  for (int i = 0; i < 8; ++i) {
    const float side = i % 2 == 0 ? 1.0f : -1.0f;
    auto& point = Marker(w, &spawnerObject, "CustomerSpawnPoint" + std::to_string(i),
                         Vec3(side * kCurbX, 0, 40.0f + 35.0f * i), side > 0 ? -90 : 90);
    point.SetActive(false);
  }
  auto& spawner = spawnerObject.AddComponent<game::SpawnHandler>();
  spawner.taxiSpawnPoints = &taxiPoints;
  // Indices 0 to 2 are the women of the order texts.
  for (int look = 0; look < 6; ++look) spawner.characters.push_back(CustomerTemplate(look));
  for (int n = 1; n <= game::GameConstants::kVehicleCount; ++n) {
    auto& vehicle = MakeVehicle(w, n);
    vehicle.GetComponent<engine::Rider>()->crashSound = crash;
    parts.vehicles.push_back(&vehicle.AddComponent<game::PlayerTriggerHandler>());
    spawner.all_Taxis.emplace_back(&vehicle);
  }
  BuildMissions(w, parts, spawner);
  BuildDrivingTests(w, spawner);
  parts.spawner = &spawner;
}

}  // namespace scenes
