#pragma once
// Drives a traffic car along its path and keeps its distance: it waits while another car or
// the player stands close ahead of it, and moves on at its own pace once the way is clear.
// Cars that wait on each other in a ring at a junction would wait for ever: after a while the
// first of them by rank goes on regardless, and the ring comes apart.
#include <cstdint>

#include "platform/engine.h"
#include "platform/path.h"
#include "platform/physics.h"

namespace game {

class TrafficDriver final : public engine::Component {
 public:
  float cruiseSpeed = 9;   // metres per second
  float keepDistance = 8;  // metres of clear road it wants ahead of its bumper
  float halfLength = 2.1f;
  int rank = 0;  // who goes first out of a ring of waiting cars: the lowest
  bool blocked() const { return blocked_; }
  // What it waits for; empty while the way is clear.
  engine::GameObject* blocker() const { return blocker_.get(); }

 protected:
  void Start() override;
  void FixedUpdate() override;

 private:
  // Waits in a ring of cars that all wait, and has the lowest rank in it.
  bool LowestInRing() const;
  // The driver of what it waits for, when that is another traffic car.
  const TrafficDriver* BlockerDriver() const;

  engine::Ref<engine::PathFollower> follower_;
  engine::Ref<engine::Rigidbody> body_;
  engine::Ref<engine::GameObject> blocker_;
  // The blocker's own driver, looked up when the blocker or its components change: the ring
  // walk follows these every step.
  engine::Ref<TrafficDriver> blockerDriver_;
  uint64_t blockerVersion_ = 0;
  bool blocked_ = false;
  double ringSince_ = -1;
};

}  // namespace game
