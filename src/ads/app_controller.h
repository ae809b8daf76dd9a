#pragma once
// Screen-size conversions between the 1280 x 720 layout and this screen, and switches for
// lists of objects.
#include <vector>

#include "platform/engine.h"

namespace game {

class AppController {
 public:
  // A width laid out for a 1280-pixel-wide screen, in this screen's pixels.
  static float getMWidth(engine::World& world, float pWidth);
  // A height laid out for a 720-pixel-high screen, in this screen's pixels.
  static float getMHeight(engine::World& world, float pHeight);
  // The reverse of getMWidth and getMHeight.
  static float getRWidth(engine::World& world, float pWidth);
  static float getRHeight(engine::World& world, float pHeight);

  static void ButtonsOff(const std::vector<engine::Ref<engine::GameObject>>& offButton,
                         bool trueOrFalse);
  // Enables or disables the collider of every object of the list.
  static void CollidersOff(const std::vector<engine::Ref<engine::GameObject>>& offCollider,
                           bool trueOrFalse);
};

}  // namespace game
