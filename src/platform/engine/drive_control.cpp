#include "platform/vehicle.h"

namespace engine {

void DriveControl::SetPressed(bool isPressed) {
  pressed = isPressed;
}

}  // namespace engine
