// The level of the gameplay scene: a stretch of city street with its spawn points, the
// vehicles, customer templates, traffic, the ten missions and the three driving tests.
#include <array>
#include <string>

#include "game/game_constants.h"
#include "game/player_trigger_handler.h"
#include "game/road_graph.h"
#include "game/spawn_handler.h"
#include "game/traffic_driver.h"
#include "game/world_actors.h"
#include "platform/animator.h"
#include "platform/path.h"
#include "platform/physics.h"
#include "platform/rider.h"
#include "platform/vehicle.h"
#include "scenes/city.h"
#include "scenes/gameplay_parts.h"

namespace scenes {
namespace {

using engine::GameObject;
using engine::Quat;
using engine::Vec3;
using engine::World;
using scenes::CityLayout;
using scenes::Pose;

constexpr float kVehicleHalfHeight = 0.75f;
constexpr uint64_t kCitySeed = 7;  // the city every player drives in
// From a customer on the sidewalk to the middle of the lane beside them.
constexpr float kToLane = 4;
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
  auto& zone = Marker(w, &person, name, Vec3(0, 1.5f, kToLane));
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

void PlaceAt(GameObject& o, const Pose& pose, float y = 0) {
  o.transform().localPosition = pose.position + Vec3(0, y, 0);
  o.transform().localRotation = Yaw(pose.yawDegrees);
}

void BuildCityMap(World& w, GamePlayParts& parts, const CityLayout& city) {
  parts.map = &w.CreateObject("map");
  BuildCity(w, city, *parts.map);
  auto& network = parts.map->AddComponent<game::RoadNetwork>();
  network.roads = city.roads;
  network.roadWidth = city.params.roadWidth;
  if (!city.buildings.empty()) {
    const auto& shop = city.buildings.front();
    auto& door = Marker(w, parts.map, "PizzaShopDoor",
                        shop.center + Vec3(shop.size.x / 2, 1 - shop.center.y, 0));
    door.AddComponent<game::DoorOpenClose>();
  }
}

// One car on every lane loop round a block.
void BuildTraffic(World& w, GamePlayParts& parts, const CityLayout& city) {
  parts.waypointSystem = &w.CreateObject("waypointSystem");
  parts.traffic = &w.CreateObject("traffic");
  for (size_t i = 0; i < city.trafficLoops.size(); ++i) {
    std::vector<Vec3> route;
    for (const auto& p : city.trafficLoops[i]) route.push_back(p + Vec3(0, kVehicleHalfHeight, 0));
    Marker(w, parts.waypointSystem, "Waypoint" + std::to_string(i), route.front());
    auto& car = Marker(w, parts.traffic, "TrafficCar" + std::to_string(i), route.front());
    car.SetTag("Traffic");
    auto& body = car.AddComponent<engine::Rigidbody>();
    body.isKinematic = true;
    body.useGravity = false;
    car.AddComponent<engine::BoxCollider>().size = Vec3(2, 1.5f, 4.2f);
    auto& near = car.AddComponent<engine::BoxCollider>();
    near.isTrigger = true;
    near.size = Vec3(2.6f, 1.6f, 5);
    auto& path = car.AddComponent<engine::PathFollower>();
    path.points = std::move(route);
    // Cars start at different places round their blocks.
    path.SetDistance(37.0f * static_cast<float>(i));
    car.AddComponent<game::AiCarStopScript>();
    car.AddComponent<game::TrafficDriver>().cruiseSpeed = 8.0f + static_cast<float>(i % 3);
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

void BuildMissions(World& w, const CityLayout& city, game::SpawnHandler& spawner) {
  auto& all = w.CreateObject("Missions");
  spawner.missions.emplace_back();  // element 0 is not a mission
  const auto starts = city.vehicleSpawnPoints.size();
  const auto curbs = city.customerSpawnPoints.size();
  for (int m = 1; m <= game::GameConstants::kMissionCount; ++m) {
    auto& layout = w.CreateObject("Mission" + std::to_string(m), &all);
    auto& start = w.CreateObject("StartMarker", &layout);
    PlaceAt(start, city.vehicleSpawnPoints[static_cast<size_t>(m * 5) % starts],
            kVehicleHalfHeight);
    for (int j = 0; j < kMissionCustomers[static_cast<size_t>(m)]; ++j) {
      auto& person = Person(w, &layout, "MissionCustomer" + std::to_string(j + 1));
      person.SetTag("Customer");
      PlaceAt(person, city.customerSpawnPoints[static_cast<size_t>(m * 11 + j * 17) % curbs]);
      Zone(w, person, "DropZone", "ReachPoint");
      if (j > 0) person.SetActive(false);
    }
    layout.SetActive(false);
    spawner.missions.emplace_back(&layout);
  }
}

// The practice area lies beside the city, away from its traffic.
void BuildDrivingTests(World& w, const CityLayout& city, game::SpawnHandler& spawner) {
  auto& all = w.CreateObject("DrivingTests");
  spawner.drivingTest.emplace_back();  // element 0 is not a test
  for (int t = 1; t <= game::GameConstants::kDrivingTestCount; ++t) {
    auto& layout = w.CreateObject("DrivingTest" + std::to_string(t), &all);
    layout.transform().localPosition = Vec3(city.extent + 40.0f * static_cast<float>(t), 0, -100);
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
    examiner.transform().localPosition = Vec3(kToLane, 0, 15.0f + 8.0f * pairs + 20.0f);
    examiner.transform().localRotation = Yaw(-90);
    Zone(w, examiner, "FinishZone", "ReachPoint");
    layout.SetActive(false);
    spawner.drivingTest.emplace_back(&layout);
  }
}

}  // namespace

void BuildLevel(World& w, GamePlayParts& parts) {
  const CityLayout city = GenerateCity(kCitySeed);
  const auto crash = w.clips().Load("sounds/crash.ogg");
  BuildCityMap(w, parts, city);
  BuildTraffic(w, parts, city);

  auto& taxiPoints = w.CreateObject("TaxiSpawnPoints");
  for (size_t i = 0; i < city.vehicleSpawnPoints.size(); i += 7) {
    auto& point = w.CreateObject("TaxiSpawnPoint" + std::to_string(i / 7), &taxiPoints);
    PlaceAt(point, city.vehicleSpawnPoints[i], kVehicleHalfHeight);
  }

  // The spawner's own children are the customer spawn points; it is built before the
  // controller so that the controller's creation runs after it.
  auto& spawnerObject = w.CreateObject("SpawnHandler");
  for (size_t i = 0; i < city.customerSpawnPoints.size(); ++i) {
    auto& point = w.CreateObject("CustomerSpawnPoint" + std::to_string(i), &spawnerObject);
    PlaceAt(point, city.customerSpawnPoints[i]);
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
  BuildMissions(w, city, spawner);
  BuildDrivingTests(w, city, spawner);
  parts.spawner = &spawner;
}

}  // namespace scenes
