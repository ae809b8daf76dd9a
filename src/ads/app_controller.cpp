/*
 * Scales lengths by the ratio of this screen to the 1280 x 720 layout, and sets a flag on lists of
 * objects, skipping null references. It keeps no state: the screen size is read from the world on
 * each call.
 */
#include "ads/app_controller.h"

#include "platform/physics.h"

namespace game {
namespace {

float ScreenWidth(engine::World& world) {
  return static_cast<float>(world.app().screenWidth);
}

float ScreenHeight(engine::World& world) {
  return static_cast<float>(world.app().screenHeight);
}

}  // namespace

float AppController::getMWidth(engine::World& world, float pWidth) {
  // On a 1920-pixel-wide screen, 640 is 50 percent of the layout's width and becomes 960.
  return pWidth * 100.0f / 1280.0f / 100.0f * ScreenWidth(world);
}

float AppController::getMHeight(engine::World& world, float pHeight) {
  return pHeight * 100.0f / 720.0f / 100.0f * ScreenHeight(world);
}

float AppController::getRWidth(engine::World& world, float pWidth) {
  // Undoes getMWidth: 960 on a 1920-pixel-wide screen gives 640 again. The screen width is a
  // divisor here, so it must not be zero.
  return pWidth * 100.0f / ScreenWidth(world) / 100.0f * 1280.0f;
}

float AppController::getRHeight(engine::World& world, float pHeight) {
  return pHeight * 100.0f / ScreenHeight(world) / 100.0f * 720.0f;
}

// Despite the name, the flag is passed on as it stands: true switches the objects on.
void AppController::ButtonsOff(const std::vector<engine::Ref<engine::GameObject>>& offButton,
                               bool trueOrFalse) {
  for (const auto& ref : offButton) {
    if (auto* object = ref.get()) object->SetActive(trueOrFalse);
  }
}

void AppController::CollidersOff(const std::vector<engine::Ref<engine::GameObject>>& offCollider,
                                 bool trueOrFalse) {
  for (const auto& ref : offCollider) {
    auto* object = ref.get();
    if (object == nullptr) continue;
    // An object without a collider is left as it is.
    if (auto* collider = object->GetComponent<engine::Collider>())
      collider->SetEnabled(trueOrFalse);
  }
}

}  // namespace game
