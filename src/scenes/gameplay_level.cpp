// The level of the gameplay scene: a stretch of city street with its spawn points, the
// vehicles, customer templates, traffic, the ten missions and the three driving tests.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "game/autopilot_route.h"
#include "game/game_constants.h"
#include "game/guidance_arrow.h"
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
#include "scenes/meshes_content.h"

namespace scenes {
namespace {

using engine::GameObject;
using engine::Quat;
using engine::Vec3;
using engine::World;
using scenes::CityLayout;
using scenes::Pose;

constexpr float kVehicleHalfHeight = 0.75f;
constexpr float kSidewalkTop = 0.15f;
// White shirt, dark suit: who gives the driving tests.
constexpr scenes::PersonLook kExaminer{{0.95f, 0.95f, 0.95f, 1},
                                       {0.12f, 0.14f, 0.22f, 1},
                                       {0.3f, 0.3f, 0.3f, 1},
                                       {0.85f, 0.68f, 0.55f, 1}};
constexpr uint64_t kCitySeed = 7;  // the city every player drives in
// From a customer on the sidewalk to the middle of the lane beside them.
constexpr float kToLane = 4;
constexpr std::array<int, 11> kMissionCustomers = {0, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
// Loops that carry a second car, spread over the city; the rest of the traffic is one a block.
constexpr std::array<size_t, 5> kSecondCarLoops = {2, 9, 12, 15, 22};

// A mission is planned for an unhurried driver starting wherever the call leaves the car: the
// whole call heard to its last line, each leg at an easy city pace, a moment to pull in at
// every stop, and still a good part of the clock left for wrong turns and traffic.
constexpr float kEasyPace = 6.5f;           // metres per second, turns and traffic included
constexpr float kCallSeconds = 2 + 11 * 4;  // the ring, then eleven lines of four seconds
constexpr float kPullInSeconds = 2.5f;
constexpr float kPlannedShare = 0.7f;  // a quarter of the clock spare, and a little more
// Each next customer is a drive of its own but not a trek across the city: round a corner at
// least, never just across the street.
constexpr float kLegShortest = 70;
constexpr float kLegLongest = 260;
constexpr float kApartAtLeast = 30;  // metres in a straight line
// The first customer stands where even the farthest start point is nearly as near as can be.
constexpr float kFirstReachSlack = 1.25f;
constexpr int kPlanAttempts = 200;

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
  DressZone(zone, zone.CompareTag("Customer"), 1.5f);
}

// A person with the hand-over pieces at the child indices the stops switch on, standing on a
// floor `floor` metres up (a sidewalk's slab, or none).
GameObject& Person(World& w, GameObject* parent, const std::string& name, const PersonLook& look,
                   float floor = kSidewalkTop) {
  auto& p = w.CreateObject(name, parent);
  p.AddComponent<engine::Animator>();
  Marker(w, &p, "Figure", Vec3(0, 0.9f, 0));
  Marker(w, &p, "Shadow", Vec3(0));
  Marker(w, &p, "PizzaInHand", Vec3(0.3f, 1, 0.2f)).SetActive(false);
  Marker(w, &p, "Phone", Vec3(-0.2f, 1.5f, 0));
  Marker(w, &p, "Money", Vec3(0.3f, 1.2f, 0.3f)).SetActive(false);
  auto& boxes = p.AddComponent<game::pizzaboxoff>();
  boxes.receivepizzabox = p.GetChild(2);
  DressPerson(p, look, floor);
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
    // The shop front: a door under a red awning and a lit sign.
    AddMesh(door, engine::MeshShape::Box, Vec3(0.12f, 2.1f, 1.4f), Vec3(0.04f, 0.2f, 0),
            {0.35f, 0.2f, 0.12f, 1});
    AddMesh(door, engine::MeshShape::Box, Vec3(1.4f, 0.12f, 6), Vec3(0.7f, 1.5f, 0),
            {0.85f, 0.1f, 0.08f, 1});
    AddUnlitMesh(door, engine::MeshShape::Box, Vec3(0.15f, 0.8f, 4), Vec3(0.08f, 2.3f, 0),
                 {1.0f, 0.9f, 0.7f, 1});
  }
}

// A traffic car `startDistance` metres round its loop, with its waypoint marker.
GameObject& TrafficCar(World& w, GamePlayParts& parts, size_t i, std::vector<Vec3> route,
                       float startDistance, float cruiseSpeed) {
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
  path.SetDistance(startDistance);
  car.AddComponent<game::AiCarStopScript>();
  auto& driver = car.AddComponent<game::TrafficDriver>();
  driver.cruiseSpeed = cruiseSpeed;
  driver.rank = static_cast<int>(i);
  DressTrafficCar(w, car, static_cast<int>(i));
  return car;
}

// One car on every lane loop round a block, and a second one on a few of them; or as many as
// the traffic_cars setting asks, one a loop first, then more on the busy loops, then on all.
void BuildTraffic(World& w, GamePlayParts& parts, const CityLayout& city) {
  parts.waypointSystem = &w.CreateObject("waypointSystem");
  parts.traffic = &w.CreateObject("traffic");
  auto route = [&](size_t loop) {
    std::vector<Vec3> points;
    for (const auto& p : city.trafficLoops[loop]) {
      points.push_back(p + Vec3(0, kVehicleHalfHeight, 0));
    }
    return points;
  };
  auto speed = [](size_t loop) { return 8.0f + static_cast<float>(loop % 3); };
  const size_t loops = city.trafficLoops.size();
  std::vector<size_t> seconds;  // loops for cars after the first on each, in the order they come
  for (size_t loop : kSecondCarLoops) {
    if (loop < loops) seconds.push_back(loop);
  }
  const std::string asked = w.settings().Get("traffic_cars");
  const size_t cars = asked.empty() ? loops + seconds.size()
                                    : static_cast<size_t>(w.settings().GetNumber("traffic_cars"));
  std::vector<size_t> extra;
  for (size_t loop = 0; loop < loops && extra.size() + loops < cars; ++loop) {
    if (std::find(seconds.begin(), seconds.end(), loop) == seconds.end()) seconds.push_back(loop);
  }
  while (loops > 0 && extra.size() + loops < cars) {
    extra.push_back(extra.size() < seconds.size() ? seconds[extra.size()] : extra.size() % loops);
  }
  std::vector<size_t> onLoop(loops, 1);
  for (size_t loop : extra) ++onLoop[loop];

  std::vector<engine::PathFollower*> firsts;
  for (size_t i = 0; i < loops && i < cars; ++i) {
    // Cars start at different places round their blocks.
    auto& car = TrafficCar(w, parts, i, route(i), 37.0f * static_cast<float>(i), speed(i));
    firsts.push_back(car.GetComponent<engine::PathFollower>());
  }
  size_t next = firsts.size();
  std::vector<size_t> placed(loops, 1);
  for (size_t loop : extra) {
    // Spread evenly behind the first, at the same pace, so they never close up.
    const auto& first = *firsts[loop];
    const float share = static_cast<float>(placed[loop]++) / static_cast<float>(onLoop[loop]);
    TrafficCar(w, parts, next++, route(loop), first.distance() - first.length() * share,
               speed(loop));
  }
}

game::SpawnHandler::Prefab CustomerTemplate(int look) {
  return [look](World& w) -> GameObject& {
    auto& person =
        Person(w, nullptr, "CustomerTemplate" + std::to_string(look), PersonLookFor(look));
    Zone(w, person, "PickupZone", "Customer");
    return person;
  };
}

game::SpawnHandler::Prefab RecipientTemplate() {
  return [](World& w) -> GameObject& {
    auto& person = Person(w, nullptr, "RecipientTemplate", PersonLookFor(6));
    Zone(w, person, "DropZone", "ReachPoint");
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

  DressVehicle(w, v, shell, number, drive.tuning);
  // Where the chase camera sits: behind and above, looking a little down the road ahead.
  auto& spot = Marker(w, &v, "CameraSpot", Vec3(0, 4.4f, -9.5f));
  spot.transform().localRotation = glm::angleAxis(glm::radians(14.0f), Vec3(1, 0, 0));
  game::AddGuidanceArrow(w, v);
  v.SetActive(false);
  return v;
}

Vec3 Ground(const Vec3& p) {
  return Vec3(p.x, 0, p.z);
}

// Where free and career rides begin and where the call of a mission leaves the car: the
// vehicle spawn points by the junctions a block out from the one nearest the middle of the
// city, so that a customer by the middle junction is a short drive from every one of them.
// Those by the middle junction itself are left out: each has such a customer just behind it,
// across the road, a whole block's way round for a driver who keeps to the lane.
std::vector<Pose> TaxiSpawnPoses(const CityLayout& city) {
  const auto& roads = city.roads;
  const auto& around = roads.neighbours[static_cast<size_t>(roads.NearestNode(Vec3(0)))];
  std::vector<Pose> poses;
  for (const auto& p : city.vehicleSpawnPoints) {
    if (std::find(around.begin(), around.end(), roads.NearestNode(Ground(p.position))) !=
        around.end()) {
      poses.push_back(p);
    }
  }
  return poses;
}

// Distances by road as a driver reckons them: to the nearest junction, along the shortest
// way between junctions, and on to the place.
class RoadDistances {
 public:
  struct Place {
    int junction = -1;
    float toJunction = 0;
  };

  explicit RoadDistances(const game::RoadGraph& roads)
      : roads_(roads), between_(roads.nodes.size() * roads.nodes.size(), -1.0f) {}

  Place At(const Vec3& p) const {
    const int j = roads_.NearestNode(Ground(p));
    return {j, glm::distance(Ground(p), Node(j))};
  }

  float operator()(const Place& a, const Place& b) {
    return a.toJunction + Between(a.junction, b.junction) + b.toJunction;
  }

 private:
  Vec3 Node(int j) const {
    const Vec3 n = roads_.nodes[static_cast<size_t>(j)];
    return Vec3(n.x, 0, n.z);
  }
  float Between(int a, int b) {
    float& known = between_[static_cast<size_t>(a) * roads_.nodes.size() + static_cast<size_t>(b)];
    if (known < 0) {
      const auto route = roads_.Route(a, b);
      known = route.empty() ? std::numeric_limits<float>::max() / 4 : 0.0f;
      for (size_t i = 1; i < route.size(); ++i) {
        known += glm::distance(Node(route[i - 1]), Node(route[i]));
      }
    }
    return known;
  }

  const game::RoadGraph& roads_;
  std::vector<float> between_;
};

// Metres for a driver who keeps to the right-hand lane and never turns round: from a car as it
// stands, or from a stop as it pulls away, to the next stop. Ways between stops are kept as
// they are worked out.
class LaneDistances {
 public:
  LaneDistances(const CityLayout& city, std::vector<Pose> stops)
      : roads_(city.roads),
        lane_(city.laneOffset()),
        reach_(city.params.roadWidth),
        stops_(std::move(stops)),
        between_(stops_.size() * stops_.size(), -1.0f) {}

  float FromCar(const Pose& car, size_t stop) const { return Way(car, stops_[stop].position); }

  float Between(size_t from, size_t to) {
    float& known = between_[from * stops_.size() + to];
    if (known < 0) known = Way(stops_[from], stops_[to].position);
    return known;
  }

 private:
  float Way(const Pose& from, const Vec3& to) const {
    const Vec3 heading = Yaw(from.yawDegrees) * Vec3(0, 0, 1);
    return game::RouteLength(game::PlanRoute(roads_, lane_, reach_, from.position, heading, to));
  }

  const game::RoadGraph& roads_;
  float lane_;
  float reach_;
  std::vector<Pose> stops_;  // where the car stands in each curb's zone, facing along the lane
  std::vector<float> between_;
};

// The pose a car stops in at a customer: in the zone in front of them, along the road with
// the curb on its lane side.
Pose StopAt(const Pose& curb) {
  return {curb.position + Yaw(curb.yawDegrees) * Vec3(0, 0, kToLane), curb.yawDegrees + 90};
}

// Chooses the curbs of each mission's customers, in the order they are served, so that the
// whole round fits the mission's clock from any start: as a driver reckons it with a good part
// of the clock to spare, and even for one who keeps to the lane and never turns round. Its
// draws come from a generator of its own, seeded by the city and the mission, so building the
// level never shifts the game's draws.
class MissionPlanner {
 public:
  MissionPlanner(const CityLayout& city, const std::vector<Pose>& starts)
      : distances_(city.roads), lanes_(city, Stops(city)) {
    for (const auto& c : city.customerSpawnPoints) {
      curbs_.push_back(distances_.At(c.position));
      spots_.push_back(Ground(c.position));
    }
    std::vector<RoadDistances::Place> from;
    for (const auto& s : starts) from.push_back(distances_.At(s.position));
    float nearest = std::numeric_limits<float>::max();
    for (const auto& curb : curbs_) {
      float worst = 0;
      for (const auto& s : from) worst = std::max(worst, distances_(s, curb));
      worstStart_.push_back(worst);
      nearest = std::min(nearest, worst);
    }
    laneWorstStart_.assign(curbs_.size(), 0);
    for (size_t c = 0; c < curbs_.size(); ++c) {
      if (worstStart_[c] > nearest * kFirstReachSlack) continue;
      firstChoices_.push_back(c);
      for (const auto& s : starts) {
        laneWorstStart_[c] = std::max(laneWorstStart_[c], lanes_.FromCar(s, c));
      }
    }
  }

  std::vector<size_t> Plan(int mission, int customers, float seconds) {
    std::mt19937_64 random(kCitySeed * 1000 + static_cast<uint64_t>(mission));
    auto pick = [&random](size_t n) {
      // The top 53 bits, scaled: the same pick on every platform.
      return static_cast<size_t>(((random() >> 11) * n) >> 53);
    };
    const float stops = kCallSeconds + kPullInSeconds * static_cast<float>(customers);
    // Metres each way may take.
    const float reckonedBudget = (seconds * kPlannedShare - stops) * kEasyPace;
    std::vector<size_t> best;
    float bestReckoned = 0;
    float bestLane = 0;
    // The larger part either way takes of what it may take: up to 1 fits.
    float bestShare = std::numeric_limits<float>::max();
    for (int attempt = 0; attempt < kPlanAttempts && !firstChoices_.empty(); ++attempt) {
      std::vector<size_t> plan = {firstChoices_[pick(firstChoices_.size())]};
      float metres = worstStart_[plan.front()];
      float laneMetres = laneWorstStart_[plan.front()];
      while (static_cast<int>(plan.size()) < customers) {
        // A leg that leaves room for the rest at their shortest.
        const auto after = static_cast<float>(customers - 1 - static_cast<int>(plan.size()));
        const float longest = std::min(kLegLongest, reckonedBudget - metres - after * kLegShortest);
        std::vector<std::pair<size_t, float>> next;
        for (size_t c = 0; c < curbs_.size(); ++c) {
          const float leg = distances_(curbs_[plan.back()], curbs_[c]);
          const bool apart = glm::distance(spots_[plan.back()], spots_[c]) >= kApartAtLeast;
          if (leg >= kLegShortest && leg <= longest && apart &&
              std::find(plan.begin(), plan.end(), c) == plan.end()) {
            next.emplace_back(c, leg);
          }
        }
        if (next.empty()) break;
        const auto& [curb, leg] = next[pick(next.size())];
        laneMetres += lanes_.Between(plan.back(), curb);
        plan.push_back(curb);
        metres += leg;
      }
      if (static_cast<int>(plan.size()) < customers) continue;
      const float reckoned = metres / kEasyPace + stops;
      const float lane = laneMetres / kEasyPace + stops;
      const float share = std::max(reckoned / (seconds * kPlannedShare), lane / seconds);
      if (share < bestShare) {
        bestShare = share;
        bestReckoned = reckoned;
        bestLane = lane;
        best = plan;
      }
      if (share <= 1) break;
    }
    if (bestShare > 1) {
      engine::Log::Error("Level", "mission " + std::to_string(mission) + " needs " +
                                      std::to_string(bestReckoned) + " s (" +
                                      std::to_string(bestLane) + " s in lane) of its " +
                                      std::to_string(seconds));
    }
    return best;
  }

 private:
  static std::vector<Pose> Stops(const CityLayout& city) {
    std::vector<Pose> stops;
    for (const auto& c : city.customerSpawnPoints) stops.push_back(StopAt(c));
    return stops;
  }

  RoadDistances distances_;
  LaneDistances lanes_;
  std::vector<RoadDistances::Place> curbs_;
  std::vector<Vec3> spots_;
  std::vector<float> worstStart_;      // metres from the farthest start point
  std::vector<float> laneWorstStart_;  // the same in lane, for the first choices
  std::vector<size_t> firstChoices_;
};

void BuildMissions(World& w, const CityLayout& city, game::SpawnHandler& spawner) {
  auto& all = w.CreateObject("Missions");
  spawner.missions.emplace_back();  // element 0 is not a mission
  const auto starts = city.vehicleSpawnPoints.size();
  MissionPlanner planner(city, TaxiSpawnPoses(city));
  for (int m = 1; m <= game::GameConstants::kMissionCount; ++m) {
    auto& layout = w.CreateObject("Mission" + std::to_string(m), &all);
    auto& start = w.CreateObject("StartMarker", &layout);
    PlaceAt(start, city.vehicleSpawnPoints[static_cast<size_t>(m * 5) % starts],
            kVehicleHalfHeight);
    const auto curbs = planner.Plan(m, kMissionCustomers[static_cast<size_t>(m)],
                                    game::GameConstants::missionsTime[static_cast<size_t>(m - 1)]);
    for (size_t j = 0; j < curbs.size(); ++j) {
      auto& person = Person(w, &layout, "MissionCustomer" + std::to_string(j + 1),
                            PersonLookFor(m * 3 + static_cast<int>(j)));
      person.SetTag("Customer");
      PlaceAt(person, city.customerSpawnPoints[curbs[j]]);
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
        DressCone(cone);
      }
    }
    auto& examiner = Person(w, &layout, "Examiner", kExaminer, 0);
    // The examiner's clipboard.
    AddMesh(*examiner.GetChild(0), engine::MeshShape::Box, Vec3(0.25f, 0.33f, 0.03f),
            Vec3(0.28f, 0.25f, 0.22f), {0.55f, 0.4f, 0.25f, 1});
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
  MakeEnvironment(w);
  BuildCityMap(w, parts, city);
  BuildTraffic(w, parts, city);

  auto& taxiPoints = w.CreateObject("TaxiSpawnPoints");
  const auto taxiPoses = TaxiSpawnPoses(city);
  for (size_t i = 0; i < taxiPoses.size(); ++i) {
    auto& point = w.CreateObject("TaxiSpawnPoint" + std::to_string(i), &taxiPoints);
    PlaceAt(point, taxiPoses[i], kVehicleHalfHeight);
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
  spawner.recipient = RecipientTemplate();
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
