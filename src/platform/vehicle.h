#pragma once
// Player vehicles and the controls that drive them.
#include "platform/engine.h"

namespace engine {

// One on-screen driving control. The vehicle reads `pressed` as held input every physics
// step, so whoever sets it (a touch, the keyboard) decides how long it stays held.
class DriveControl final : public Component {
 public:
  bool pressed = false;
  void SetPressed(bool isPressed);
};

// The set of controls a vehicle listens to; any of them may be unset.
struct DriveControls {
  Ref<DriveControl> throttle;
  Ref<DriveControl> brake;
  Ref<DriveControl> left;
  Ref<DriveControl> right;
  Ref<DriveControl> nitro;
};

}  // namespace engine
