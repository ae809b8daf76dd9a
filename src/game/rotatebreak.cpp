/*
 * Forwards both moves to the shared tilt functions, keeping timing identical.
 */
#include "game/rotatebreak.h"

#include "game/roratebtn.h"

namespace game {

void rotatebreak::RotateTo45() {
  TiltBack(gameObject());
}

void rotatebreak::RotateTo0() {
  TiltUpright(gameObject());
}

}  // namespace game
