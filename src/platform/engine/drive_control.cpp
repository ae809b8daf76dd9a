#include "platform/vehicle.h"

namespace engine {

void DriveControl::SetPressed(bool isPressed) {
  if (pressed == isPressed) return;
  pressed = isPressed;
  // A copy: a listener may add another.
  const auto listeners = listeners_;
  for (const auto& listener : listeners) listener(isPressed);
}

}  // namespace engine
