#pragma once
// Cameras and what game code may set on them.
#include "platform/engine.h"

namespace engine {

class Camera final : public Component {
 public:
  float fieldOfView = 60;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;

  // The enabled camera on the first active object tagged "MainCamera", or null. Works during
  // scene creation too, before the camera's own component has woken.
  static Camera* Main(World& world);
};

inline Camera* Camera::Main(World& world) {
  for (auto* object : world.FindGameObjectsWithTag("MainCamera")) {
    if (auto* camera = object->GetComponent<Camera>(); camera && camera->enabled()) {
      return camera;
    }
  }
  return nullptr;
}

}  // namespace engine
