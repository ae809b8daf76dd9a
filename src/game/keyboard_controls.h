#pragma once
// Desktop driving: keys work the same on-screen controls a touch does, and Back (Escape, or the
// pad's east button) works the pause button.
#include "platform/engine.h"
#include "platform/vehicle.h"

namespace game {

class KeyboardControls final : public engine::Component {
 public:
  engine::Ref<engine::DriveControl> raceButton;   // W or Up
  engine::Ref<engine::DriveControl> brakeButton;  // S or Down
  engine::Ref<engine::DriveControl> leftButton;   // A or Left
  engine::Ref<engine::DriveControl> rightButton;  // D or Right
  engine::Ref<engine::DriveControl> nitroButton;  // F

 protected:
  void Update() override;
};

// What a pause key does: resumes from the pause screen, else pauses while the pause button is
// on screen and the level has not ended. Nothing without a gameplay controller.
void PauseOrResume();

}  // namespace game
