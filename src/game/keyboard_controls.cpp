#include "game/keyboard_controls.h"

#include "game/gameplay_script.h"

namespace game {
namespace {

// Only edges change a control, so a held key never overrides a touch on the same control.
// Either key going up releases it, even while the other one is still held.
void Follow(const engine::Input& input, const engine::Ref<engine::DriveControl>& control,
            engine::Key a, engine::Key b) {
  if (!control) return;
  const bool down = input.GetKeyDown(a) || input.GetKeyDown(b);
  const bool up = input.GetKeyUp(a) || input.GetKeyUp(b);
  // A tap shorter than a frame goes down and up at once; it must not leave the control stuck.
  const bool tapped = down && up && !input.GetKey(a) && !input.GetKey(b);
  if (down && !tapped) {
    control->SetPressed(true);
  } else if (up) {
    control->SetPressed(false);
  }
}

}  // namespace

void KeyboardControls::Update() {
  using engine::Key;
  const engine::Input& input = world().input();
  Follow(input, raceButton, Key::W, Key::Up);
  Follow(input, brakeButton, Key::S, Key::Down);
  Follow(input, leftButton, Key::A, Key::Left);
  Follow(input, rightButton, Key::D, Key::Right);
  Follow(input, nitroButton, Key::F, Key::F);
  if (input.BackDown()) PauseOrResume();
}

void PauseOrResume() {
  GamePlayScript* c = GamePlayScript::_instance.get();
  if (c == nullptr) return;
  const engine::GameObject* pauseScreen = c->pauseScreen.get();
  if (pauseScreen != nullptr && pauseScreen->activeSelf()) {
    c->Resume();
    return;
  }
  // The pause button lives on gpButtons; where it is hidden, pausing is not on offer.
  const engine::GameObject* buttons = c->gpButtons.get();
  if (c->levelEnded() || (buttons != nullptr && !buttons->activeInHierarchy())) return;
  c->Pause();
}

}  // namespace game
