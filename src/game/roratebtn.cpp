/*
 * Drives the shared tilt through tweens on the x axis; each button method passes its own object to
 * the free functions.
 */
#include "game/roratebtn.h"

#include "platform/tween.h"

namespace game {

void TiltBack(engine::GameObject& object) {
  engine::Tween::RotateTo(object, {{"x", 45}, {"time", 2.0f}});
}

void TiltUpright(engine::GameObject& object) {
  engine::Tween::RotateTo(object, {{"x", 0}, {"time", 1.5f}});
}

void Roratebtn::RotateTo45() {
  TiltBack(gameObject());
}

void Roratebtn::RotateTo0() {
  TiltUpright(gameObject());
}

}  // namespace game
