#pragma once
// Physics as game code sees it: rigid bodies, colliders (solid or trigger), contact events
// and ray casts. One physics world per engine world, stepped by the engine's fixed step.
//
// Contact events go to every component of the objects that own the two rigid bodies (an
// object with a collider and no body owns itself): OnTriggerEnter/Stay/Exit(Collider& other)
// and OnCollisionEnter/Stay/Exit(const Collision&). Stay comes once per physics step. A
// collider that is disabled, deactivated or destroyed while touching sends the Exit events.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/engine.h"

namespace engine {

class Collider;
class PhysicsWorld;

class Rigidbody final : public Component {
 public:
  float mass = 1;
  // Linear slowing per second: each step keeps 1 / (1 + drag * dt) of the velocity, so 1000
  // stands a body still and 0.05 barely slows it.
  float drag = 0;
  float angularDrag = 0.05f;
  bool useGravity = true;
  // Moved only by game code (transform or MovePosition); pushes others, is not pushed.
  bool isKinematic = false;

  Vec3 velocity() const;
  void SetVelocity(const Vec3& v);
  Vec3 angularVelocity() const;
  void SetAngularVelocity(const Vec3& v);
  void AddForce(const Vec3& force);  // newtons, for the next step
  // A kinematic body's target for the next step (a dynamic one is teleported).
  void MovePosition(const Vec3& position);
  void MoveRotation(const Quat& rotation);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class PhysicsWorld;
  int body_ = -1;
};

class Collider : public Component {
 public:
  bool isTrigger = false;
  Vec3 center{0.0f};  // in the object's local space
  // The body this collider belongs to (on its object or an ancestor), or null for a static one.
  Rigidbody* attachedRigidbody() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class PhysicsWorld;
  int shape_ = -1;
};

class BoxCollider final : public Collider {
 public:
  Vec3 size{1.0f};
};

class SphereCollider final : public Collider {
 public:
  float radius = 0.5f;
};

class CapsuleCollider final : public Collider {
 public:
  float radius = 0.5f;
  float height = 2;  // end to end, along the local y axis
};

// Triangles in the object's local space; static or kinematic use only.
class MeshCollider final : public Collider {
 public:
  std::vector<Vec3> vertices;
  std::vector<uint32_t> indices;
};

struct ContactPoint {
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
};

// What a collision event tells about the other side.
struct Collision {
  GameObject* gameObject = nullptr;  // the other body's owner
  Collider* collider = nullptr;      // the other collider
  Rigidbody* rigidbody = nullptr;    // the other body, null when static
  Vec3 relativeVelocity{0.0f};
  std::vector<ContactPoint> contacts;
};

struct RaycastHit {
  Collider* collider = nullptr;
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  float distance = 0;
};

// How much of game code's state the physics back-end has brought over so far, for tests and
// benchmarks: in a world where nothing moved a ray cast brings nothing.
struct PhysicsWork {
  uint64_t collidersRead = 0;  // a collider's owner, shape and pose worked out again
  uint64_t posesPushed = 0;    // a body or static collider given a new pose
  uint64_t contactCalls = 0;   // contact hooks called on components, base ones included
};

class Physics {
 public:
  static PhysicsWork work(const World& world);
  static Vec3 gravity(World& world);
  static void SetGravity(World& world, const Vec3& g);
  // The nearest solid collider along the ray within maxDistance; triggers only when asked.
  // The colliders of `ignore` are passed over, as a body probing ahead of itself wants.
  static std::optional<RaycastHit> Raycast(World& world, const Vec3& origin, const Vec3& direction,
                                           float maxDistance, bool hitTriggers = false,
                                           const Rigidbody* ignore = nullptr);
};

}  // namespace engine
