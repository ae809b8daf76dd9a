#pragma once
// Drives a traffic car along its path and keeps its distance: it waits while another car or
// the player stands close ahead of it, and moves on at its own pace once the way is clear.
#include "platform/engine.h"
#include "platform/path.h"

namespace game {

class TrafficDriver final : public engine::Component {
 public:
  float cruiseSpeed = 9;   // metres per second
  float keepDistance = 8;  // metres of clear road it wants ahead of its bumper
  float halfLength = 2.1f;
  bool blocked() const { return blocked_; }

 protected:
  void Start() override;
  void FixedUpdate() override;

 private:
  engine::Ref<engine::PathFollower> follower_;
  bool blocked_ = false;
};

}  // namespace game
