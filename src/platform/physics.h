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
#include <type_traits>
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

// A collider's own setting, which tells its collider when it is assigned, so physics hears of
// the change rather than looking at every collider each step. Assign whole values, as with a
// transform's: `size.x = 2` is not seen.
template <class T, bool = std::is_class_v<T>>
class ColliderField;

template <class T>
class ColliderField<T, true> : public T {
 public:
  ColliderField(Collider& owner, const T& value) : T(value), owner_(&owner) {}
  ColliderField(const ColliderField&) = delete;
  ColliderField& operator=(const T& value) {
    T::operator=(value);
    return Changed();
  }
  ColliderField& operator=(const ColliderField& other) {
    return *this = static_cast<const T&>(other);
  }
  template <class U>
  ColliderField& operator+=(const U& v) {
    T::operator+=(v);
    return Changed();
  }
  template <class U>
  ColliderField& operator*=(const U& v) {
    T::operator*=(v);
    return Changed();
  }

 private:
  ColliderField& Changed();
  Collider* owner_;
};

template <class T>
class ColliderField<T, false> {
 public:
  ColliderField(Collider& owner, T value) : value_(value), owner_(&owner) {}
  ColliderField(const ColliderField&) = delete;
  ColliderField& operator=(T value) {
    value_ = value;
    return Changed();
  }
  ColliderField& operator=(const ColliderField& other) { return *this = other.value_; }
  template <class U>
  ColliderField& operator+=(const U& v) {
    value_ += v;
    return Changed();
  }
  template <class U>
  ColliderField& operator*=(const U& v) {
    value_ *= v;
    return Changed();
  }
  operator T() const { return value_; }

 private:
  ColliderField& Changed();
  T value_;
  Collider* owner_;
};

class Collider : public Component {
 public:
  ColliderField<bool> isTrigger{*this, false};
  ColliderField<Vec3> center{*this, Vec3(0.0f)};  // in the object's local space
  // The body this collider belongs to (on its object or an ancestor), or null for a static one.
  Rigidbody* attachedRigidbody() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class PhysicsWorld;
  template <class, bool>
  friend class ColliderField;
  // One of its own settings was assigned.
  void FieldChanged();
  int shape_ = -1;
};

template <class T>
ColliderField<T, true>& ColliderField<T, true>::Changed() {
  owner_->FieldChanged();
  return *this;
}

template <class T>
ColliderField<T, false>& ColliderField<T, false>::Changed() {
  owner_->FieldChanged();
  return *this;
}

class BoxCollider final : public Collider {
 public:
  ColliderField<Vec3> size{*this, Vec3(1.0f)};
};

class SphereCollider final : public Collider {
 public:
  ColliderField<float> radius{*this, 0.5f};
};

class CapsuleCollider final : public Collider {
 public:
  ColliderField<float> radius{*this, 0.5f};
  ColliderField<float> height{*this, 2.0f};  // end to end, along the local y axis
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
  uint64_t collidersRead = 0;     // a collider's owner, shape and pose worked out again
  uint64_t settingsCompared = 0;  // a collider's settings held against its built shape
  uint64_t posesPushed = 0;       // a body or static collider given a new pose
  uint64_t contactCalls = 0;      // contact hooks called on components, base ones included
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
