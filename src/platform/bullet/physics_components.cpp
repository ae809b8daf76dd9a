// The physics components: they join their world's physics while live and leave it at once
// when disabled, deactivated or destroyed.
#include "platform/bullet/physics_world.h"
#include "platform/physics.h"

namespace engine {

// ---------------------------------------------------------------- Rigidbody

Vec3 Rigidbody::velocity() const {
  // Find gives null instead of making a physics world, so reading a velocity creates nothing and
  // reports zero where no physics exists.
  auto* physics = PhysicsWorld::Find(world());
  return physics != nullptr ? physics->Velocity(*this) : Vec3(0.0f);
}

void Rigidbody::SetVelocity(const Vec3& v) {
  if (auto* physics = PhysicsWorld::Find(world())) physics->SetVelocity(*this, v);
}

Vec3 Rigidbody::angularVelocity() const {
  auto* physics = PhysicsWorld::Find(world());
  return physics != nullptr ? physics->AngularVelocity(*this) : Vec3(0.0f);
}

void Rigidbody::SetAngularVelocity(const Vec3& v) {
  if (auto* physics = PhysicsWorld::Find(world())) physics->SetAngularVelocity(*this, v);
}

void Rigidbody::AddForce(const Vec3& force) {
  if (auto* physics = PhysicsWorld::Find(world())) physics->AddForce(*this, force);
}

void Rigidbody::MovePosition(const Vec3& position) {
  auto* physics = PhysicsWorld::Find(world());
  // body_ is -1 until OnEnable registers the body and again once it is removed. For a registered
  // body the move is queued, and the transform follows when physics writes its poses back.
  if (physics != nullptr && body_ >= 0) {
    physics->MovePosition(*this, position);
  } else {
    transform().SetPosition(position);  // not simulated: nothing to move through
  }
}

void Rigidbody::MoveRotation(const Quat& rotation) {
  auto* physics = PhysicsWorld::Find(world());
  if (physics != nullptr && body_ >= 0) {
    physics->MoveRotation(*this, rotation);
  } else {
    transform().SetRotation(rotation);
  }
}

void Rigidbody::OnEnable() {
  // Of makes the world's physics when the first component joins; the leaving paths use Find, so
  // leaving does not create one.
  PhysicsWorld::Of(world()).AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (auto* physics = PhysicsWorld::Find(world())) physics->RemoveBody(*this);
}

void Rigidbody::OnDestroy() {
  // After OnDisable this finds nothing left to do: RemoveBody sets body_ to -1 and returns at once
  // on a negative slot.
  if (auto* physics = PhysicsWorld::Find(world())) physics->RemoveBody(*this);
}

// ---------------------------------------------------------------- Collider

Rigidbody* Collider::attachedRigidbody() const {
  // The search starts at the collider's own object and climbs, so the nearest enabled body wins; a
  // disabled one is passed over for one higher up.
  for (const GameObject* o = &gameObject(); o != nullptr; o = o->parent()) {
    for (const auto& c : o->components()) {
      if (!c || c->IsDestroyed()) continue;
      if (auto* body = ComponentAs<Rigidbody>(c.get()); body && body->isActiveAndEnabled()) {
        return body;
      }
    }
  }
  return nullptr;
}

void Collider::FieldChanged() {
  if (shape_ < 0) return;  // not in a physics world yet: it reads every field as it joins
  if (auto* physics = PhysicsWorld::Find(world())) physics->ColliderEdited(*this);
}

void Collider::OnEnable() {
  PhysicsWorld::Of(world()).AddCollider(*this);
}

void Collider::OnDisable() {
  if (auto* physics = PhysicsWorld::Find(world())) physics->RemoveCollider(*this);
}

void Collider::OnDestroy() {
  // RemoveCollider returns early on a negative shape_, so running after OnDisable does not report
  // the same contacts ended twice.
  if (auto* physics = PhysicsWorld::Find(world())) physics->RemoveCollider(*this);
}

// ---------------------------------------------------------------- Physics

PhysicsWork Physics::work(const World& world) {
  const auto* physics = PhysicsWorld::Find(world);
  return physics != nullptr ? physics->work() : PhysicsWork{};
}

Vec3 Physics::gravity(World& world) {
  auto* physics = PhysicsWorld::Find(world);
  return physics != nullptr ? physics->gravity() : PhysicsWorld::DefaultGravity();
}

void Physics::SetGravity(World& world, const Vec3& g) {
  // Unlike the getter, this makes the physics world when there is none, so that the value has
  // somewhere to be kept.
  PhysicsWorld::Of(world).SetGravity(g);
}

std::optional<RaycastHit> Physics::Raycast(World& world, const Vec3& origin, const Vec3& direction,
                                           float maxDistance, bool hitTriggers,
                                           const Rigidbody* ignore) {
  auto* physics = PhysicsWorld::Find(world);
  // Colliders register through Of, which creates the physics world, so without one there is
  // nothing to hit.
  if (physics == nullptr) return std::nullopt;
  return physics->Raycast(origin, direction, maxDistance, hitTriggers, ignore);
}

}  // namespace engine
