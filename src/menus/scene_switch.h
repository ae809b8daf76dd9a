#pragma once
// Loads the main menu a set number of seconds after its object is first shown.
#include "platform/engine.h"

namespace game {

class SceneSwitch final : public engine::Component {
 public:
  int time = 2;  // seconds of game time
  int scene = 0;

  void Switch();

 protected:
  void Start() override;
};

}  // namespace game
