#pragma once
// The chase camera: glides after a target pose a fixed share of the way each frame.
#include "platform/engine.h"

namespace game {

class CameraFollowPlayer final : public engine::Component {
 public:
  engine::Ref<engine::GameObject> target;  // its transform is the pose to reach

 protected:
  void Update() override;
};

}  // namespace game
