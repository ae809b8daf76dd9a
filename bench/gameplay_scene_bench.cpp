// One frame of the whole gameplay scene next to Bullet alone stepping the same bodies and
// casting the rays the game casts (each traffic car's look ahead every step, the rider's every
// frame): what is left over is what the engine, the game code and the autopilot cost on top.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "game/autopilot.h"
#include "game/game_constants.h"
#include "game/traffic_driver.h"
#include "platform/audio.h"
#include "platform/bullet/physics_world.h"
#include "platform/engine.h"
#include "platform/path.h"
#include "platform/physics.h"
#include "platform/rider.h"
#include "platform/vehicle.h"
#include "scenes/scenes.h"

namespace {

using engine::GameObject;
using engine::Quat;
using engine::Vec3;

constexpr double kFrame = 1.0 / 60.0;
constexpr double kFixedStep = 0.02;  // the engine's fixed step
constexpr int kMaxSubSteps = 8;      // and its most fixed steps in one frame
constexpr int kWarmUpFrames = 120;
constexpr int kFreeRide = 1;
constexpr uint64_t kSeed = 7;

// A scene run headless with the built-in driver at the wheel, as a player would leave it;
// with `traffic` cars when it is 0 or more, else with the city's own.
class GameplayScene {
 public:
  explicit GameplayScene(int64_t traffic) {
    engine::Random::InitState(kSeed);
    world_.SetAudioDevice(engine::MakeSilentAudioDevice());
    if (traffic >= 0) world_.settings().Set("traffic_cars", std::to_string(traffic));
    scenes::RegisterGame(world_);
    auto& driver = world_.CreateObject("Autopilot");
    driver.AddComponent<game::Autopilot>();
    world_.DontDestroyOnLoad(driver);
    game::GameConstants::currentMode = kFreeRide;
    world_.LoadScene("_GamePlay");
  }
  ~GameplayScene() { game::GameConstants::currentSpawnPoint = 0; }
  GameplayScene(const GameplayScene&) = delete;
  GameplayScene& operator=(const GameplayScene&) = delete;

  engine::World& world() { return world_; }

 private:
  engine::LogCapture quiet_{engine::LogCapture::Echo::Silence};  // outlives the world's logs
  engine::World world_;
};

// ---------------------------------------------------------------- the scene's bodies, copied

btVector3 ToBt(const Vec3& v) {
  return {v.x, v.y, v.z};
}
btQuaternion ToBt(const Quat& q) {
  return {q.x, q.y, q.z, q.w};
}
btTransform PoseOf(const GameObject& o) {
  return btTransform(ToBt(o.transform().rotation()), ToBt(o.transform().position()));
}

Vec3 LossyScale(const GameObject& o) {
  Vec3 s(1.0f);
  for (const GameObject* n = &o; n != nullptr; n = n->parent())
    s *= Vec3(n->transform().localScale);
  return glm::abs(s);
}

struct Box {
  btVector3 half;
  btTransform pose;  // in the world for a static box, in its body's frame otherwise
  bool trigger = false;
};

// A loop the body drives round at a steady pace: the traffic car's own lane when it has one.
struct Route {
  std::vector<btVector3> points;
  std::vector<float> at;  // distance round the loop at each point
  float length = 0;
  float speed = 8;
  float travelled = 0;
};

// The ray a traffic car casts each physics step to keep its distance: from just over its
// front bumper, straight ahead.
struct Probe {
  float halfLength = 0;
  float keepDistance = 0;
};

struct Body {
  btTransform pose;
  float mass = 0;
  bool kinematic = false;
  bool traffic = false;
  std::vector<Box> boxes;
  std::optional<Route> route;
  std::optional<engine::VehicleTuning> vehicle;
  std::optional<Probe> probe;
  std::optional<btTransform> riderProbe;  // in the body's frame: the rider's look each frame
  float drag = 0;
  float angularDrag = 0;
};

struct SceneBodies {
  std::vector<Box> statics;
  std::vector<Body> bodies;
  Vec3 gravity{0.0f, -9.81f, 0.0f};
  int otherColliders = 0;  // spheres, capsules and meshes: the scene has none today
};

Route RouteOf(const GameObject& o, const btTransform& start) {
  Route r;
  const auto* follower = o.GetComponent<engine::PathFollower>();
  if (follower != nullptr && follower->points.size() >= 2) {
    for (const Vec3& p : follower->points) r.points.push_back(ToBt(p));
    r.travelled = follower->distance();
    r.speed = follower->speed;
    if (const auto* driver = o.GetComponent<game::TrafficDriver>()) r.speed = driver->cruiseSpeed;
  } else {
    // Round a small circle about where it stands.
    constexpr int kSides = 24;
    constexpr float kRadius = 8;
    for (int i = 0; i < kSides; ++i) {
      const float a = 2 * SIMD_PI * static_cast<float>(i) / kSides;
      r.points.push_back(start.getOrigin() + btVector3(std::cos(a), 0, std::sin(a)) * kRadius);
    }
  }
  for (size_t i = 0; i < r.points.size(); ++i) {
    r.at.push_back(r.length);
    r.length += r.points[i].distance(r.points[(i + 1) % r.points.size()]);
  }
  return r;
}

void Collect(const GameObject& o, SceneBodies& out,
             std::map<const engine::Rigidbody*, size_t>& ids) {
  if (!o.activeInHierarchy()) return;
  for (const auto* collider : o.GetComponents<engine::Collider>()) {
    if (!collider->isActiveAndEnabled()) continue;
    const auto* box = dynamic_cast<const engine::BoxCollider*>(collider);
    if (box == nullptr) {
      ++out.otherColliders;
      continue;
    }
    const Vec3 scale = LossyScale(o);
    Box b;
    b.half = ToBt(glm::max(glm::abs(box->size * scale) * 0.5f, Vec3(1e-3f)));
    b.trigger = box->isTrigger;
    const btTransform world =
        PoseOf(o) * btTransform(btQuaternion::getIdentity(), ToBt(box->center * scale));
    const engine::Rigidbody* rb = collider->attachedRigidbody();
    if (rb == nullptr) {
      b.pose = world;
      out.statics.push_back(b);
      continue;
    }
    auto [it, added] = ids.try_emplace(rb, out.bodies.size());
    if (added) {
      const GameObject& owner = rb->gameObject();
      Body body;
      body.pose = PoseOf(owner);
      body.kinematic = rb->isKinematic || rb->mass <= 0;
      body.mass = body.kinematic ? 0.0f : rb->mass;
      body.traffic = owner.CompareTag("Traffic");
      body.drag = rb->drag;
      body.angularDrag = rb->angularDrag;
      if (body.kinematic) body.route = RouteOf(owner, body.pose);
      if (const auto* driver = owner.GetComponent<game::TrafficDriver>()) {
        body.probe = Probe{driver->halfLength, driver->keepDistance};
      }
      if (const auto* rider = owner.GetComponent<engine::Rider>();
          rider != nullptr && !rider->crashed()) {
        const GameObject* from = rider->probe ? rider->probe.get() : &owner;
        body.riderProbe = body.pose.inverse() * PoseOf(*from);
      }
      const auto* drive = owner.GetComponent<engine::Vehicle>();
      if (!body.kinematic && drive != nullptr && drive->isActiveAndEnabled()) {
        body.vehicle = drive->tuning;
      }
      out.bodies.push_back(std::move(body));
    }
    Body& body = out.bodies[it->second];
    b.pose = body.pose.inverse() * world;
    body.boxes.push_back(b);
  }
  for (const GameObject* child : o.children()) Collect(*child, out, ids);
}

SceneBodies CopyBodies(engine::World& world) {
  SceneBodies out;
  out.gravity = engine::Physics::gravity(world);
  std::map<const engine::Rigidbody*, size_t> ids;
  for (const GameObject* root : world.rootObjects()) Collect(*root, out, ids);
  return out;
}

// ---------------------------------------------------------------- Bullet on its own

// The engine's pairing rules, so both sides ask the broadphase the same questions.
constexpr int kDynamicSolid = 1 << 0;
constexpr int kKinematicSolid = 1 << 1;
constexpr int kStaticSolid = 1 << 2;
constexpr int kBodyTrigger = 1 << 3;
constexpr int kStaticTrigger = 1 << 4;
constexpr int kEverything =
    kDynamicSolid | kKinematicSolid | kStaticSolid | kBodyTrigger | kStaticTrigger;

int MaskOf(int group) {
  switch (group) {
    case kDynamicSolid:
    case kBodyTrigger:
      return kEverything;
    case kKinematicSolid:
      return kDynamicSolid | kBodyTrigger | kStaticTrigger;
    case kStaticSolid:
      return kDynamicSolid | kBodyTrigger;
    case kStaticTrigger:
      return kDynamicSolid | kKinematicSolid | kBodyTrigger;
    default:
      return 0;
  }
}

// A body's own triggers ride on it and never meet its solids; user index 3 names the body.
struct PairFilter final : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    if ((a->m_collisionFilterGroup & b->m_collisionFilterMask) == 0 ||
        (b->m_collisionFilterGroup & a->m_collisionFilterMask) == 0) {
      return false;
    }
    const int bodyA = static_cast<const btCollisionObject*>(a->m_clientObject)->getUserIndex3();
    const int bodyB = static_cast<const btCollisionObject*>(b->m_clientObject)->getUserIndex3();
    return bodyA < 0 || bodyA != bodyB;
  }
};

// The nearest solid thing along a ray that is not `self`: bodies with no solid collider and
// triggers are passed over, as the engine's ray casts do.
struct NearestSolid final : btCollisionWorld::ClosestRayResultCallback {
  NearestSolid(const btVector3& from, const btVector3& to, const btCollisionObject* self)
      : ClosestRayResultCallback(from, to), skip(self) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return o != skip && proxy->m_collisionFilterGroup != 0 && o->hasContactResponse();
  }
  const btCollisionObject* skip;
};

// Wheels stand on the nearest solid thing that is not the car.
class GroundRays final : public btVehicleRaycaster {
 public:
  GroundRays(btDynamicsWorld& world, const btCollisionObject& chassis)
      : world_(world), chassis_(chassis) {}

  void* castRay(const btVector3& from, const btVector3& to,
                btVehicleRaycasterResult& result) override {
    NearestSolid nearest(from, to, &chassis_);
    world_.rayTest(from, to, nearest);
    if (!nearest.hasHit()) return nullptr;
    result.m_hitPointInWorld = nearest.m_hitPointWorld;
    result.m_hitNormalInWorld = nearest.m_hitNormalWorld.normalized();
    result.m_distFraction = nearest.m_closestHitFraction;
    return const_cast<btCollisionObject*>(nearest.m_collisionObject);
  }

 private:
  btDynamicsWorld& world_;
  const btCollisionObject& chassis_;
};

// Bullet's damping is a share lost per second; the engine's drag a rate per step.
btScalar DampingOf(float drag) {
  const double keep = 1 / (1 + std::max(drag, 0.0f) * kFixedStep);
  return static_cast<btScalar>(1 - std::pow(keep, 1 / kFixedStep));
}

class BareWorld {
 public:
  explicit BareWorld(const SceneBodies& scene)
      : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_) {
    world_.setGravity(ToBt(scene.gravity));
    world_.setForceUpdateAllAabbs(false);
    world_.getPairCache()->setOverlapFilterCallback(&filter_);
    world_.setInternalTickCallback(&BareWorld::BeforeStep, this, true);
    for (const Box& box : scene.statics) AddStatic(box);
    for (const Body& body : scene.bodies) AddBody(body);
  }

  ~BareWorld() {
    if (car_) world_.removeAction(car_.get());
    for (int i = world_.getNumCollisionObjects() - 1; i >= 0; --i) {
      world_.removeCollisionObject(world_.getCollisionObjectArray()[i]);
    }
  }
  BareWorld(const BareWorld&) = delete;
  BareWorld& operator=(const BareWorld&) = delete;

  // A frame: the steps, then the rider's one look ahead, as the game does in Update.
  void Frame() {
    world_.stepSimulation(static_cast<btScalar>(kFrame), kMaxSubSteps,
                          static_cast<btScalar>(kFixedStep));
    if (riderBody_ != nullptr) {
      const btTransform from = riderBody_->getWorldTransform() * riderProbe_;
      const btVector3 ahead = Forward(riderBody_->getWorldTransform());
      Cast(from.getOrigin(), ahead, 1, riderBody_);
    }
  }

  int objects() const { return world_.getNumCollisionObjects(); }
  int statics() const { return statics_; }
  int kinematics() const { return static_cast<int>(movers_.size()); }
  int triggers() const { return triggers_; }
  int traffic() const { return traffic_; }
  int wheels() const { return car_ ? car_->getNumWheels() : 0; }
  int carResets() const { return resets_; }
  int raysPerStep() const { return probes_; }
  bool rider() const { return riderBody_ != nullptr; }
  long hits() const { return hits_; }

 private:
  static btVector3 Forward(const btTransform& pose) {
    return quatRotate(pose.getRotation(), {0, 0, 1});
  }

  struct Mover {
    btRigidBody* body;
    std::vector<std::pair<btCollisionObject*, btTransform>> riders;  // its triggers
    Route route;
    std::optional<Probe> probe;
  };

  void Cast(const btVector3& from, const btVector3& direction, btScalar reach,
            const btCollisionObject* self) {
    const btVector3 to = from + direction * reach;
    NearestSolid nearest(from, to, self);
    world_.rayTest(from, to, nearest);
    if (nearest.hasHit()) ++hits_;
  }

  static void BeforeStep(btDynamicsWorld* world, btScalar step) {
    static_cast<BareWorld*>(world->getWorldUserInfo())->Move(step);
  }

  btCollisionObject& Keep(std::unique_ptr<btCollisionObject> o) {
    objects_.push_back(std::move(o));
    return *objects_.back();
  }
  btCollisionShape& Keep(std::unique_ptr<btCollisionShape> s) {
    shapes_.push_back(std::move(s));
    return *shapes_.back();
  }

  void AddStatic(const Box& box) {
    auto& object = Keep(std::make_unique<btCollisionObject>());
    object.setCollisionShape(&Keep(std::make_unique<btBoxShape>(box.half)));
    object.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                             (box.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
    object.setWorldTransform(box.pose);
    object.setUserIndex3(-1);
    const int group = box.trigger ? kStaticTrigger : kStaticSolid;
    world_.addCollisionObject(&object, group, MaskOf(group));
    // Nothing moves it, so its box need not be refreshed every step.
    object.forceActivationState(ISLAND_SLEEPING);
    ++(box.trigger ? triggers_ : statics_);
  }

  void AddBody(const Body& wanted) {
    const int id = nextBody_++;
    std::vector<const Box*> solids;
    std::vector<const Box*> triggers;
    for (const Box& b : wanted.boxes) (b.trigger ? triggers : solids).push_back(&b);

    btCollisionShape* shape = nullptr;
    if (solids.empty()) {
      shape = &Keep(std::make_unique<btEmptyShape>());
    } else if (solids.size() == 1 && solids[0]->pose == btTransform::getIdentity()) {
      shape = &Keep(std::make_unique<btBoxShape>(solids[0]->half));
    } else {
      auto compound = std::make_unique<btCompoundShape>(solids.size() > 8);
      for (const Box* b : solids) {
        compound->addChildShape(b->pose, &Keep(std::make_unique<btBoxShape>(b->half)));
      }
      shape = &Keep(std::move(compound));
    }
    btVector3 inertia(0, 0, 0);
    if (!wanted.kinematic) shape->calculateLocalInertia(wanted.mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(wanted.mass, nullptr, shape, inertia);
    info.m_startWorldTransform = wanted.pose;
    auto owned = std::make_unique<btRigidBody>(info);
    btRigidBody& body = *owned;
    objects_.push_back(std::move(owned));
    if (wanted.kinematic) {
      body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    } else {
      body.setDamping(DampingOf(wanted.drag), DampingOf(wanted.angularDrag));
    }
    body.forceActivationState(DISABLE_DEACTIVATION);
    body.setUserIndex3(id);
    const int group = solids.empty() ? 0 : wanted.kinematic ? kKinematicSolid : kDynamicSolid;
    world_.addRigidBody(&body, group, MaskOf(group));
    if (wanted.kinematic) body.setGravity(btVector3(0, 0, 0));

    Mover mover{&body, {}, wanted.route.value_or(Route{}), wanted.probe};
    if (wanted.probe) ++probes_;
    if (wanted.riderProbe && riderBody_ == nullptr) {
      riderBody_ = &body;
      riderProbe_ = *wanted.riderProbe;
    }
    for (const Box* b : triggers) {
      auto& object = Keep(std::make_unique<btCollisionObject>());
      object.setCollisionShape(&Keep(std::make_unique<btBoxShape>(b->half)));
      object.setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
      object.setWorldTransform(wanted.pose * b->pose);
      object.setUserIndex3(id);
      world_.addCollisionObject(&object, kBodyTrigger, MaskOf(kBodyTrigger));
      object.forceActivationState(DISABLE_DEACTIVATION);
      mover.riders.emplace_back(&object, b->pose);
      ++triggers_;
    }
    if (wanted.traffic) ++traffic_;
    if (wanted.kinematic) {
      movers_.push_back(std::move(mover));
    } else if (wanted.vehicle && !car_) {
      AddCar(body, *wanted.vehicle, std::move(mover.riders));
    } else {
      dynamicRiders_.push_back(std::move(mover));
    }
  }

  // The player's car, hung on its wheels the way the engine's vehicle does it.
  void AddCar(btRigidBody& chassis, const engine::VehicleTuning& t,
              std::vector<std::pair<btCollisionObject*, btTransform>> riders) {
    carRiders_ = std::move(riders);
    rays_ = std::make_unique<GroundRays>(world_, chassis);
    btRaycastVehicle::btVehicleTuning base;
    car_ = std::make_unique<btRaycastVehicle>(base, &chassis, rays_.get());
    car_->setCoordinateSystem(0, 1, 2);
    const Vec3 h = t.halfExtents;
    const float y = -h.y + t.wheelRadius;
    const float x = t.track * 0.5f;
    const float z = t.wheelbase * 0.5f;
    const std::array<btVector3, 4> at = {btVector3(-x, y, z), btVector3(x, y, z),
                                         btVector3(-x, y, -z), btVector3(x, y, -z)};
    for (size_t i = 0; i < at.size(); ++i) {
      car_->addWheel(at[i], btVector3(0, -1, 0), btVector3(-1, 0, 0), t.suspensionRest,
                     t.wheelRadius, base, i < 2);
    }
    const float mass = 1 / chassis.getInvMass();
    for (int i = 0; i < car_->getNumWheels(); ++i) {
      btWheelInfo& w = car_->getWheelInfo(i);
      w.m_suspensionStiffness = t.suspensionStiffness;
      w.m_wheelsDampingRelaxation = t.dampingRelax;
      w.m_wheelsDampingCompression = t.dampingComp;
      w.m_frictionSlip = t.frictionSlip;
      w.m_rollInfluence = t.rollInfluence;
      w.m_maxSuspensionTravelCm = t.suspensionRest * 100;
      w.m_maxSuspensionForce = mass * 9.81f * 6;
      // Full throttle straight ahead, for as long as the road lets it.
      car_->applyEngineForce(t.maxEngineForce / static_cast<float>(car_->getNumWheels()), i);
      car_->setBrake(0, i);
      car_->setSteeringValue(0, i);
    }
    world_.addAction(car_.get());
    carStart_ = chassis.getWorldTransform();
  }

  // What traffic and the game do before each physics step: cars move on along their lanes and
  // each looks ahead of its bumper, triggers follow their bodies, and the player's car,
  // driving blind, is put back where it started before it can leave its street.
  void Move(btScalar step) {
    for (Mover& m : movers_) {
      Route& r = m.route;
      if (r.length <= 0) continue;
      r.travelled = std::fmod(r.travelled + r.speed * step, r.length);
      size_t i = 0;
      while (i + 1 < r.at.size() && r.at[i + 1] <= r.travelled) ++i;
      const btVector3& a = r.points[i];
      const btVector3& b = r.points[(i + 1) % r.points.size()];
      const btVector3 along = b - a;
      const btScalar span = along.length();
      const btScalar u = span > 0 ? (r.travelled - r.at[i]) / span : 0;
      btTransform pose;
      pose.setOrigin(a.lerp(b, u));
      pose.setRotation(btQuaternion(btVector3(0, 1, 0), std::atan2(along.x(), along.z())));
      m.body->setWorldTransform(pose);
      for (auto& [object, local] : m.riders) object->setWorldTransform(pose * local);
      if (m.probe) {
        // The car's own box must be where the car is before anything casts past it.
        world_.updateSingleAabb(m.body);
        for (auto& [object, local] : m.riders) world_.updateSingleAabb(object);
        const btVector3 forward = Forward(pose);
        constexpr btScalar kProbeHeight = 0.2f;
        const btVector3 bumper = pose.getOrigin() + forward * (m.probe->halfLength + 0.1f) +
                                 btVector3(0, kProbeHeight, 0);
        Cast(bumper, forward, m.probe->keepDistance, nullptr);
      }
    }
    for (Mover& m : dynamicRiders_) {
      for (auto& [object, local] : m.riders) {
        object->setWorldTransform(m.body->getWorldTransform() * local);
      }
    }
    if (!car_) return;
    btRigidBody& chassis = *car_->getRigidBody();
    constexpr btScalar kRun = 25;  // metres, in a city of 70 m blocks
    if (chassis.getWorldTransform().getOrigin().distance(carStart_.getOrigin()) > kRun) {
      chassis.setWorldTransform(carStart_);
      chassis.setInterpolationWorldTransform(carStart_);
      chassis.setLinearVelocity(btVector3(0, 0, 0));
      chassis.setAngularVelocity(btVector3(0, 0, 0));
      car_->resetSuspension();
      ++resets_;
    }
    for (auto& [object, local] : carRiders_) {
      object->setWorldTransform(chassis.getWorldTransform() * local);
    }
  }

  PairFilter filter_;  // before the world, which may consult it while it goes
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_;
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btCollisionObject>> objects_;
  std::vector<Mover> movers_;
  std::vector<Mover> dynamicRiders_;
  std::unique_ptr<GroundRays> rays_;
  std::unique_ptr<btRaycastVehicle> car_;
  std::vector<std::pair<btCollisionObject*, btTransform>> carRiders_;
  btTransform carStart_ = btTransform::getIdentity();
  int nextBody_ = 0;
  int statics_ = 0;
  int triggers_ = 0;
  int traffic_ = 0;
  int resets_ = 0;
  int probes_ = 0;
  long hits_ = 0;
  btRigidBody* riderBody_ = nullptr;
  btTransform riderProbe_ = btTransform::getIdentity();
};

// ---------------------------------------------------------------- the cases

// The city's own traffic first, then the counts the frame's growth is read from.
void TrafficCounts(benchmark::internal::Benchmark* b) {
  for (int64_t cars : {-1, 0, 30, 60, 120, 240}) b->Arg(cars);
}

void BM_GameplayScene(benchmark::State& state) {
  GameplayScene scene(state.range(0));
  engine::World& world = scene.world();
  for (int i = 0; i < kWarmUpFrames; ++i) world.Frame(kFrame);
  for (auto _ : state) world.Frame(kFrame);
  state.counters["objects"] = static_cast<double>(world.objectCount());
  state.counters["traffic"] = static_cast<double>(world.FindGameObjectsWithTag("Traffic").size());
  // What the engine handed Bullet, to hold against the bare world's count.
  if (auto* physics = engine::PhysicsWorld::Find(world)) {
    state.counters["bullet_objects"] = physics->dynamics().getNumCollisionObjects();
  }
}
BENCHMARK(BM_GameplayScene)
    ->Name("GameplayScene")
    ->Apply(TrafficCounts)
    ->Unit(benchmark::kMicrosecond);

void BM_BareBulletWorld(benchmark::State& state) {
  std::unique_ptr<BareWorld> bare;
  int skipped = 0;
  {
    // The bodies as the scene has them once it has settled in.
    GameplayScene scene(state.range(0));
    for (int i = 0; i < kWarmUpFrames; ++i) scene.world().Frame(kFrame);
    const SceneBodies bodies = CopyBodies(scene.world());
    skipped = bodies.otherColliders;
    bare = std::make_unique<BareWorld>(bodies);
  }
  for (int i = 0; i < kWarmUpFrames; ++i) bare->Frame();
  for (auto _ : state) bare->Frame();
  state.counters["objects"] = bare->objects();
  state.counters["static"] = bare->statics();
  state.counters["kinematic"] = bare->kinematics();
  state.counters["triggers"] = bare->triggers();
  state.counters["traffic"] = bare->traffic();
  state.counters["wheels"] = bare->wheels();
  state.counters["car_resets"] = bare->carResets();
  state.counters["rays_per_step"] = bare->raysPerStep();
  state.counters["rider_ray"] = bare->rider() ? 1 : 0;  // one a frame
  // Colliders other than boxes have no twin here; none today.
  state.counters["skipped"] = skipped;
}
BENCHMARK(BM_BareBulletWorld)
    ->Name("BareBulletWorld")
    ->Apply(TrafficCounts)
    ->Unit(benchmark::kMicrosecond);

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Frames a side runs in one turn: enough for its own data to fill the caches, as it does
// when run alone.
constexpr int kTurnFrames = 50;

// Both worlds in one run, taking turns: the machine's ups and downs fall on both alike, so
// their ratio holds steadier than one taken between two separate runs.
void BM_SideBySide(benchmark::State& state) {
  std::unique_ptr<BareWorld> bare;
  {
    // Built first: every scene seeds the game's one random source, and the measured scene
    // must draw from it as it does when run alone.
    GameplayScene source(state.range(0));
    for (int i = 0; i < kWarmUpFrames; ++i) source.world().Frame(kFrame);
    bare = std::make_unique<BareWorld>(CopyBodies(source.world()));
  }
  GameplayScene scene(state.range(0));
  engine::World& world = scene.world();
  for (int i = 0; i < kWarmUpFrames; ++i) {
    world.Frame(kFrame);
    bare->Frame();
  }
  double sceneSeconds = 0;
  double bareSeconds = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    for (int i = 0; i < kTurnFrames; ++i) world.Frame(kFrame);
    const double between = ThreadSeconds();
    for (int i = 0; i < kTurnFrames; ++i) bare->Frame();
    sceneSeconds += between - start;
    bareSeconds += ThreadSeconds() - between;
  }
  const auto frames = static_cast<double>(state.iterations()) * kTurnFrames;
  state.counters["scene_us"] = sceneSeconds / frames * 1e6;
  state.counters["bare_us"] = bareSeconds / frames * 1e6;
  state.counters["ratio"] = bareSeconds > 0 ? sceneSeconds / bareSeconds : 0;
}
BENCHMARK(BM_SideBySide)->Name("SideBySide")->Apply(TrafficCounts)->Unit(benchmark::kMicrosecond);

// The console table, then how many bare Bullet frames one scene frame costs: from the two
// separate runs (with repetitions their means, otherwise the single runs), and from the run
// that takes a frame of each in turn.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal, so a log file reads clean.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_name.function_name == "SideBySide") {
        if (r.run_type != Run::RT_Iteration && r.aggregate_name != "mean") continue;
        const auto counter = [&](const char* name) {
          const auto it = r.counters.find(name);
          return it == r.counters.end() ? 0.0 : static_cast<double>(it->second);
        };
        sideBySide_[std::stoll(r.run_name.args)] = {counter("scene_us"), counter("bare_us"),
                                                    counter("ratio")};
        continue;
      }
      const bool mean = r.run_type == Run::RT_Aggregate && r.aggregate_name == "mean";
      if (!mean && r.run_type != Run::RT_Iteration) continue;
      Seconds& s = seconds_[{r.run_name.function_name, std::stoll(r.run_name.args)}];
      if (s.fromMean && !mean) continue;
      s.fromMean = mean;
      s.real = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      s.cpu = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
  }

  // A line per traffic count that both sides ran.
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [key, scene] : seconds_) {
      if (key.first != "GameplayScene") continue;
      const auto bare = seconds_.find({"BareBulletWorld", key.second});
      if (bare == seconds_.end() || bare->second.real <= 0) continue;
      const std::string cars =
          key.second < 0 ? "the city's own traffic" : std::to_string(key.second) + " cars";
      auto line = [&](const char* clock, double sceneSeconds, double bareSeconds) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "per frame, %s, %s: scene %.1f us, bare Bullet %.1f us, ratio %.2f\n",
                      cars.c_str(), clock, sceneSeconds * 1e6, bareSeconds * 1e6,
                      sceneSeconds / bareSeconds);
        GetOutputStream() << text;
      };
      line("real", scene.real, bare->second.real);
      line("cpu", scene.cpu, bare->second.cpu);
    }
    for (const auto& [traffic, frame] : sideBySide_) {
      const std::string cars =
          traffic < 0 ? "the city's own traffic" : std::to_string(traffic) + " cars";
      char text[200];
      std::snprintf(text, sizeof text,
                    "side by side, %s, cpu: scene %.1f us, bare Bullet %.1f us, ratio %.2f\n",
                    cars.c_str(), frame.scene, frame.bare, frame.ratio);
      GetOutputStream() << text;
    }
  }

 private:
  struct Seconds {
    double real = 0;
    double cpu = 0;
    bool fromMean = false;
  };
  std::map<std::pair<std::string, int64_t>, Seconds> seconds_;  // by name and traffic
  struct Turns {
    double scene = 0;  // microseconds a frame
    double bare = 0;
    double ratio = 0;
  };
  std::map<int64_t, Turns> sideBySide_;  // by traffic
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
