#include "game/traffic_driver.h"

#include "platform/physics.h"

namespace game {
namespace {
constexpr float kProbeHeight = 0.2f;  // above the car's centre: over curbs, under nothing
}  // namespace

void TrafficDriver::Start() {
  follower_ = gameObject().GetComponent<engine::PathFollower>();
  if (auto* f = follower_.get()) f->speed = cruiseSpeed;
}

void TrafficDriver::FixedUpdate() {
  auto* follower = follower_.get();
  if (follower == nullptr) return;
  const auto& t = transform();
  const engine::Vec3 forward = t.forward();
  const engine::Vec3 bumper =
      t.position() + forward * (halfLength + 0.1f) + engine::Vec3(0, kProbeHeight, 0);
  const auto hit = engine::Physics::Raycast(world(), bumper, forward, keepDistance);
  // Only things that move count: a car or the player, not the houses at a corner.
  blocked_ =
      hit.has_value() && hit->collider != nullptr && hit->collider->attachedRigidbody() != nullptr;
  follower->speed = blocked_ ? 0.0f : cruiseSpeed;
}

}  // namespace game
