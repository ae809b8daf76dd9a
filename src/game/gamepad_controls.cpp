#include "game/gamepad_controls.h"

#include "game/keyboard_controls.h"

namespace game {

void GamepadControls::Update() {
  const engine::Gamepad& pad = world().input().gamepad();
  const bool wanted[5] = {
      pad.rightTrigger > kTriggerPressed,
      pad.leftTrigger > kTriggerPressed,
      pad.leftStick.x<-kStickSteers, pad.leftStick.x> kStickSteers,
      pad.south,
  };
  const engine::Ref<engine::DriveControl>* targets[5] = {
      &controls.throttle, &controls.brake, &controls.left, &controls.right, &controls.nitro};
  // Only changes reach a control, so a pad at rest never lets go of a key or a finger.
  for (int i = 0; i < 5; ++i) {
    if (wanted[i] == wanted_[i]) continue;
    wanted_[i] = wanted[i];
    if (auto* control = targets[i]->get()) control->SetPressed(wanted[i]);
  }
  if (pad.start && !start_) PauseOrResume();
  start_ = pad.start;
}

}  // namespace game
