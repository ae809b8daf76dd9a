#pragma once
// The chase camera: glides after a target pose a fixed share of the way each frame.
#include "platform/engine.h"

namespace game {

class CameraFollowPlayer final : public engine::Component {
 public:
  // Followed when none is given: the child of this name on the active "Player" vehicle.
  static constexpr const char* kSpotName = "CameraSpot";
  // Farther than this the target was placed anew, and the camera goes straight there.
  static constexpr float kJumpDistance = 40;

  engine::Ref<engine::GameObject> target;  // its transform is the pose to reach

 protected:
  void Update() override;

 private:
  const engine::GameObject* Target();

  engine::Ref<engine::GameObject> spot_;  // the last spot found, kept while it is active
};

}  // namespace game
