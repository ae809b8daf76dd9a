// Cars on Bullet's raycast vehicle: four suspension rays under the chassis body, stepped as
// an action of the physics world. The pedal and steering logic sits on top and only speaks
// in forces, brake forces and a steering angle.
#include <algorithm>
#include <array>
#include <cmath>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "platform/bullet/physics_world.h"
#include "platform/physics.h"
#include "platform/vehicle.h"

namespace engine {

namespace {

constexpr float kKmh = 3.6f;
constexpr float kGravity = 9.81f;
constexpr float kPi = 3.14159265f;
constexpr float kRollingBrake = 0.08f;  // of the full brake, with no pedal down
constexpr float kStoppedKmh = 2;        // under this the brake pedal turns into reverse
constexpr float kReverseShare = 0.5f;   // of the engine force
constexpr float kReverseTopKmh = 20;
constexpr float kTopSpeedFadeKmh = 5;   // the engine fades out over this much under the top
constexpr float kSteerSeconds = 0.25f;  // from straight to full lock
// Sideways pull the steering may ask for, per unit of grip: turning harder at speed only
// slides or tips the car, so the lock narrows as it goes faster.
constexpr float kCorneringShare = 0.85f;
constexpr float kSuspensionForceG = 6;  // per wheel, before a hard landing is clipped

// Wheel order: front left, front right, rear left, rear right.
constexpr int kWheels = 4;

bool Held(const Ref<DriveControl>& control) {
  const DriveControl* c = control.get();
  return c != nullptr && c->held();
}

// What the pedals and steering ask of the car this step.
struct Command {
  float engine = 0;       // newtons for the whole car, + forward
  float brake = 0;        // newtons for the whole car
  float steerTarget = 0;  // degrees, + to the right
};

Command Decide(const VehicleTuning& t, const DriveControls& c, float kmh) {
  const bool throttle = Held(c.throttle);
  const bool brake = Held(c.brake);
  const bool nitro = Held(c.nitro);
  Command out;
  if (brake) {
    // The brake wins over the throttle; once stopped it backs up, slowly.
    if (kmh > kStoppedKmh) {
      out.brake = t.maxBrakeForce;
    } else {
      const float fade = std::clamp((kReverseTopKmh + kmh) / kTopSpeedFadeKmh, 0.0f, 1.0f);
      out.engine = -t.maxEngineForce * kReverseShare * fade;
    }
  } else if (throttle) {
    if (kmh < -kStoppedKmh) {
      out.brake = t.maxBrakeForce;
    } else {
      const float fade = std::clamp((t.topSpeedKmh - kmh) / kTopSpeedFadeKmh, 0.0f, 1.0f);
      out.engine = (t.maxEngineForce + (nitro ? t.nitroForce : 0.0f)) * fade;
    }
  } else {
    out.brake = t.maxBrakeForce * kRollingBrake;
  }

  const float wanted = (Held(c.right) ? 1.0f : 0.0f) - (Held(c.left) ? 1.0f : 0.0f);
  const float v = kmh / kKmh;
  float lock = std::max(t.maxSteerDegrees, 0.0f);
  if (v * v > 1e-3f && t.wheelbase > 0) {
    // A turn of radius wheelbase / tan(angle) pulls v^2 / radius sideways.
    const float pull = kCorneringShare * std::max(t.frictionSlip, 0.0f) * kGravity;
    lock = std::min(lock, std::atan(pull * t.wheelbase / (v * v)) * 180 / kPi);
  }
  out.steerTarget = wanted * lock;
  return out;
}

// Where the segment from `from` to `to` (in the box's frame) enters a box of half size `h`,
// as a fraction along it, with the face's normal; nothing when it misses or starts inside.
bool EnterBox(const btVector3& from, const btVector3& to, const btVector3& h, btScalar& fraction,
              btVector3& normal) {
  const btVector3 d = to - from;
  btScalar enter = 0;
  btScalar exit = 1;
  int face = -1;
  for (int i = 0; i < 3; ++i) {
    if (std::abs(d[i]) < btScalar(1e-9)) {
      if (from[i] < -h[i] || from[i] > h[i]) return false;
      continue;
    }
    btScalar near = (-h[i] - from[i]) / d[i];
    btScalar far = (h[i] - from[i]) / d[i];
    if (near > far) std::swap(near, far);
    if (near > enter) {
      enter = near;
      face = i;
    }
    exit = std::min(exit, far);
    if (enter > exit) return false;
  }
  if (face < 0) return false;
  fraction = enter;
  normal = btVector3(0, 0, 0);
  normal[face] = d[face] > 0 ? -1 : 1;
  return true;
}

// The wheels' rays: the nearest solid thing that is not the car itself.
class GroundRays final : public btVehicleRaycaster {
 public:
  GroundRays(btDynamicsWorld& world, const btCollisionObject& chassis)
      : world_(world), chassis_(chassis) {}

  void* castRay(const btVector3& from, const btVector3& to,
                btVehicleRaycasterResult& result) override {
    Nearest nearest(from, to, chassis_);
    world_.rayTest(from, to, nearest);
    nearest.Settle();
    if (!nearest.hasHit()) return nullptr;
    result.m_hitPointInWorld = nearest.m_hitPointWorld;
    result.m_hitNormalInWorld = nearest.m_hitNormalWorld.normalized();
    result.m_distFraction = nearest.m_closestHitFraction;
    // Bullet only asks whether there was ground; it drives on everything as if fixed.
    return const_cast<btCollisionObject*>(nearest.m_collisionObject);
  }

 private:
  struct Nearest final : btCollisionWorld::ClosestRayResultCallback {
    Nearest(const btVector3& from, const btVector3& to, const btCollisionObject& self)
        : ClosestRayResultCallback(from, to), chassis(self) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
      const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      // Group 0 is a body with no solid collider; no contact response is a trigger.
      if (o == &chassis || proxy->m_collisionFilterGroup == 0 || !o->hasContactResponse()) {
        return false;
      }
      if (o->getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE) return true;
      // Bullet's own ray test against a box drifts by centimetres on a big one (a street's
      // floor), which shakes the springs: boxes are met exactly here instead.
      const auto* box = static_cast<const btBoxShape*>(o->getCollisionShape());
      const btTransform toLocal = o->getWorldTransform().inverse();
      btScalar fraction = 0;
      btVector3 normal;
      if (EnterBox(toLocal * m_rayFromWorld, toLocal * m_rayToWorld,
                   box->getHalfExtentsWithMargin(), fraction, normal) &&
          fraction < boxFraction) {
        boxFraction = fraction;
        boxHit = o;
        boxNormal = o->getWorldTransform().getBasis() * normal;
      }
      return false;
    }

    // The nearer of Bullet's hit and the nearest box.
    void Settle() {
      if (boxHit == nullptr || boxFraction >= m_closestHitFraction) return;
      m_closestHitFraction = boxFraction;
      m_collisionObject = boxHit;
      m_hitNormalWorld = boxNormal;
      m_hitPointWorld = m_rayFromWorld.lerp(m_rayToWorld, boxFraction);
    }

    const btCollisionObject& chassis;
    // needsCollision is const in Bullet, but it is where each candidate passes by.
    mutable const btCollisionObject* boxHit = nullptr;
    mutable btScalar boxFraction = 1;
    mutable btVector3 boxNormal{0, 1, 0};
  };

  btDynamicsWorld& world_;
  const btCollisionObject& chassis_;
};

// Notes where the step left the chassis, so a move by game code shows up as a difference.
class Car final : public btRaycastVehicle {
 public:
  Car(const btVehicleTuning& t, btRigidBody& chassis, GroundRays& rays)
      : btRaycastVehicle(t, &chassis, &rays) {}

  void updateAction(btCollisionWorld* world, btScalar step) override {
    btRaycastVehicle::updateAction(world, step);
    stepped = true;
    pose = getRigidBody()->getWorldTransform();
  }

  bool stepped = false;
  btTransform pose = btTransform::getIdentity();
};

// What the wheels were hung from; a change means new wheels.
struct Geometry {
  Vec3 halfExtents{0.0f};
  float wheelbase = 0;
  float track = 0;
  float wheelRadius = 0;
  float suspensionRest = 0;
  bool operator==(const Geometry&) const = default;
};

Geometry GeometryOf(const VehicleTuning& t) {
  return {t.halfExtents, t.wheelbase, t.track, t.wheelRadius, t.suspensionRest};
}

}  // namespace

struct Vehicle::Chassis {
  Chassis(PhysicsWorld& world, Rigidbody& rb, btRigidBody& b)
      : physics(world), body(&rb), bullet(b), rays(world.dynamics(), b) {}

  PhysicsWorld& physics;
  Ref<Rigidbody> body;
  btRigidBody& bullet;
  GroundRays rays;
  std::unique_ptr<Car> car;
  Geometry geometry;
};

Vehicle::Vehicle() = default;

Vehicle::~Vehicle() {
  Release();
}

namespace {

// From a small hatchback (gentle, soft, modest grip) to a quick sports car (strong, stiff, grippy).
struct PresetRow {
  float engine, brake, nitro, topSpeed, grip, stiffness, steer;
};
constexpr PresetRow kPresets[5] = {
    {3400, 8400, 2200, 110, 1.0f, 26, 34},   {4200, 8800, 2600, 125, 1.1f, 28, 33},
    {5000, 9200, 3000, 140, 1.2f, 30, 32},   {6000, 9800, 3500, 160, 1.3f, 34, 30},
    {7500, 10500, 4000, 190, 1.45f, 40, 28},
};

}  // namespace

VehicleTuning VehicleTuning::Preset(int n) {
  VehicleTuning t;
  const int number = std::clamp(n, 1, 5);
  const PresetRow& row = kPresets[number - 1];
  t.maxEngineForce = row.engine;
  t.maxBrakeForce = row.brake;
  t.nitroForce = row.nitro;
  t.topSpeedKmh = row.topSpeed;
  t.frictionSlip = row.grip;
  t.suspensionStiffness = row.stiffness;
  t.maxSteerDegrees = row.steer;
  if (number == 5) {
    // Lower and less willing to lean.
    t.rollInfluence = 0.08f;
    t.halfExtents = Vec3(1.0f, 0.65f, 2.2f);
  }
  // Dampers near a third of critical for the spring.
  const float critical = 2 * std::sqrt(t.suspensionStiffness);
  t.dampingComp = 0.2f * critical;
  t.dampingRelax = 0.3f * critical;
  return t;
}

float Vehicle::speed() const {
  const auto* rb = gameObject().GetComponent<Rigidbody>();
  if (rb == nullptr) return 0;
  return glm::dot(rb->velocity(), transform().forward()) * kKmh;
}

int Vehicle::wheelCount() const {
  return chassis_ && chassis_->car ? chassis_->car->getNumWheels() : 0;
}

bool Vehicle::onGround() const {
  if (!chassis_ || !chassis_->car) return false;
  for (int i = 0; i < chassis_->car->getNumWheels(); ++i) {
    if (chassis_->car->getWheelInfo(i).m_raycastInfo.m_isInContact) return true;
  }
  return false;
}

Vehicle::WheelState Vehicle::wheel(int index) const {
  if (!chassis_ || !chassis_->car || index < 0 || index >= chassis_->car->getNumWheels()) return {};
  const btWheelInfo& w = chassis_->car->getWheelInfo(index);
  return {static_cast<float>(w.m_rotation), static_cast<float>(w.m_steering)};
}

void Vehicle::OnEnable() {
  steer_ = 0;
}

void Vehicle::OnDisable() {
  Release();
}

void Vehicle::OnDestroy() {
  Release();
}

void Vehicle::Release() {
  if (!chassis_) return;
  if (chassis_->car) chassis_->physics.RemoveAction(*chassis_->car);
  chassis_.reset();
}

void Vehicle::FixedUpdate() {
  auto* rb = gameObject().GetComponent<Rigidbody>();
  if (rb == nullptr || !rb->isActiveAndEnabled()) {
    Release();
    return;
  }
  PhysicsWorld& physics = PhysicsWorld::Of(world());
  btRigidBody* bullet = physics.BulletBody(*rb);
  // The body left physics (its action went with it), became another body, or stopped being
  // pushed by forces: the wheels have nothing to hang from.
  if (chassis_ && (chassis_->body.get() != rb || &chassis_->bullet != bullet || !chassis_->car ||
                   !physics.HasAction(*chassis_->car))) {
    if (chassis_->car && physics.HasAction(*chassis_->car)) physics.RemoveAction(*chassis_->car);
    chassis_.reset();
  }
  if (bullet == nullptr || bullet->isStaticOrKinematicObject()) {
    Release();
    return;
  }

  const VehicleTuning& t = tuning;
  if (chassis_ && chassis_->geometry != GeometryOf(t)) Release();
  if (!chassis_) {
    chassis_ = std::make_unique<Chassis>(physics, *rb, *bullet);
    btRaycastVehicle::btVehicleTuning base;
    chassis_->car = std::make_unique<Car>(base, *bullet, chassis_->rays);
    Car& car = *chassis_->car;
    car.setCoordinateSystem(0, 1, 2);  // x right, y up, z forward, as transforms are
    const Vec3 h = t.halfExtents;
    // Hung from inside the box a wheel's radius up, so the tyres sit in the body's lower
    // part and the body clears the ground by about the suspension's length.
    const float y = -h.y + t.wheelRadius;
    const float x = t.track * 0.5f;
    const float z = t.wheelbase * 0.5f;
    const std::array<btVector3, kWheels> at = {btVector3(-x, y, z), btVector3(x, y, z),
                                               btVector3(-x, y, -z), btVector3(x, y, -z)};
    for (int i = 0; i < kWheels; ++i) {
      car.addWheel(at[static_cast<size_t>(i)], btVector3(0, -1, 0), btVector3(-1, 0, 0),
                   t.suspensionRest, t.wheelRadius, base, i < 2);
    }
    chassis_->geometry = GeometryOf(t);
    // Sleeping would stop it answering the pedals.
    bullet->forceActivationState(DISABLE_DEACTIVATION);
    physics.AddAction(*rb, car);
    steer_ = 0;
  }
  Car& car = *chassis_->car;

  // Moved by game code since the last step: a new start, standing still.
  if (car.stepped && !(bullet->getWorldTransform() == car.pose)) {
    bullet->setLinearVelocity(btVector3(0, 0, 0));
    bullet->setAngularVelocity(btVector3(0, 0, 0));
    car.resetSuspension();
    for (int i = 0; i < car.getNumWheels(); ++i) {
      btWheelInfo& w = car.getWheelInfo(i);
      w.m_rotation = 0;
      w.m_deltaRotation = 0;
      w.m_skidInfo = 1;
      w.m_suspensionRelativeVelocity = 0;
      w.m_wheelsSuspensionForce = 0;
    }
    steer_ = 0;
    car.stepped = false;
  }

  const float dt = static_cast<float>(world().time().fixedDeltaTime);
  const Command cmd = Decide(t, controls, speed());
  const float rate = std::max(t.maxSteerDegrees, 0.0f) / kSteerSeconds * dt;
  steer_ += std::clamp(cmd.steerTarget - steer_, -rate, rate);

  const float mass = rb->mass;
  const int wheels = car.getNumWheels();
  for (int i = 0; i < wheels; ++i) {
    btWheelInfo& w = car.getWheelInfo(i);
    w.m_suspensionStiffness = t.suspensionStiffness;
    w.m_wheelsDampingRelaxation = t.dampingRelax;
    w.m_wheelsDampingCompression = t.dampingComp;
    w.m_frictionSlip = t.frictionSlip;
    w.m_rollInfluence = t.rollInfluence;
    w.m_maxSuspensionTravelCm = t.suspensionRest * 100;
    w.m_maxSuspensionForce = mass * kGravity * kSuspensionForceG;
    car.applyEngineForce(cmd.engine / static_cast<float>(wheels), i);
    // Bullet brakes with an impulse cap per step, not a force.
    car.setBrake(cmd.brake / static_cast<float>(wheels) * dt, i);
    car.setSteeringValue(w.m_bIsFrontWheel ? steer_ * kPi / 180 : 0, i);
  }
}

}  // namespace engine
