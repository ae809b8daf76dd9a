#pragma once
// A control that tilts back 45 degrees about its x axis and returns upright.
#include "platform/engine.h"

namespace game {

// The tilt every such control shares: back to 45 degrees in 2 s, upright again in 1.5 s, in
// game time, easing in and out.
void TiltBack(engine::GameObject& object);
void TiltUpright(engine::GameObject& object);

class Roratebtn final : public engine::Component {
 public:
  void RotateTo45();
  void RotateTo0();
};

}  // namespace game
