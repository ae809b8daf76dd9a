#pragma once
// Driving with a game controller: triggers for the pedals, the left stick to steer, south for
// nitro, start for the pause button. It works the same on-screen controls a touch does.
#include "platform/engine.h"
#include "platform/vehicle.h"

namespace game {

class GamepadControls final : public engine::Component {
 public:
  static constexpr float kTriggerPressed = 0.3f;
  static constexpr float kStickSteers = 0.35f;

  engine::DriveControls controls;

 protected:
  void Update() override;

 private:
  // Whether each control was asked for last frame, in DriveControls order.
  bool wanted_[5] = {};
  bool start_ = false;
};

}  // namespace game
