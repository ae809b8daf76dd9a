#pragma once
// The loader's demonstration: loads the big scene through either loading scene.
#include "platform/engine.h"

namespace game {

class Example final : public engine::Component {
 public:
  void Loadlevel();
  void Loadlevel2();
};

}  // namespace game
