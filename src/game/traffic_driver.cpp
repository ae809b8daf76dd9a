#include "game/traffic_driver.h"

#include "platform/physics.h"

namespace game {
namespace {
constexpr float kProbeHeight = 0.2f;  // above the car's centre: over curbs, under nothing
constexpr double kRingPatience = 3;   // seconds a ring stands before its first car goes
constexpr int kLongestRing = 64;
}  // namespace

void TrafficDriver::Start() {
  follower_ = gameObject().GetComponent<engine::PathFollower>();
  body_ = gameObject().GetComponent<engine::Rigidbody>();
  if (auto* f = follower_.get()) f->speed = cruiseSpeed;
}

bool TrafficDriver::LowestInRing() const {
  // Follow who waits for whom; a chain that ends at the player, a held car or open road is
  // a queue, and a queue waits.
  int lowest = rank;
  const TrafficDriver* driver = BlockerDriver();
  for (int i = 0; i < kLongestRing && driver != nullptr; ++i) {
    if (!driver->blocked_) return false;
    if (driver == this) return rank == lowest;
    if (driver->rank < lowest) lowest = driver->rank;
    driver = driver->BlockerDriver();
  }
  return false;
}

const TrafficDriver* TrafficDriver::BlockerDriver() const {
  return blocker_.get() != nullptr ? blockerDriver_.get() : nullptr;
}

void TrafficDriver::FixedUpdate() {
  auto* follower = follower_.get();
  if (follower == nullptr) return;
  const auto& t = transform();
  const engine::Vec3 forward = t.forward();
  const engine::Vec3 bumper =
      t.position() + forward * (halfLength + 0.1f) + engine::Vec3(0, kProbeHeight, 0);
  // Its own box is passed over: between steps it may already stand where the ray starts.
  const auto hit =
      engine::Physics::Raycast(world(), bumper, forward, keepDistance, false, body_.get());
  // Only things that move count: a car or the player, not the houses at a corner.
  const engine::Rigidbody* mover =
      hit.has_value() && hit->collider != nullptr ? hit->collider->attachedRigidbody() : nullptr;
  blocked_ = mover != nullptr;
  engine::GameObject* ahead = mover != nullptr ? &mover->gameObject() : nullptr;
  // Mostly the same car step after step: a handle is only made anew when it changes.
  if (ahead != blocker_.get()) {
    blocker_ = ahead;
    blockerDriver_ = ahead != nullptr ? ahead->GetComponent<TrafficDriver>() : nullptr;
    blockerVersion_ = ahead != nullptr ? ahead->componentsVersion() : 0;
  } else if (ahead != nullptr && ahead->componentsVersion() != blockerVersion_) {
    blockerDriver_ = ahead->GetComponent<TrafficDriver>();
    blockerVersion_ = ahead->componentsVersion();
  }

  const double now = world().time().time;
  const bool first = blocked_ && LowestInRing();
  if (!first) {
    ringSince_ = -1;
  } else if (ringSince_ < 0) {
    ringSince_ = now;
  }
  const bool goesOn = first && now - ringSince_ >= kRingPatience;
  follower->speed = blocked_ && !goesOn ? 0.0f : cruiseSpeed;
}

}  // namespace game
