#pragma once
// A second tilting control; it moves exactly as Roratebtn does.
#include "platform/engine.h"

namespace game {

class rotatebreak final : public engine::Component {
 public:
  void RotateTo45();
  void RotateTo0();
};

}  // namespace game
