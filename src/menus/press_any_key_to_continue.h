#pragma once
// The prompt of a loading scene that waits for a press: hidden until the target scene is
// ready, then the first press shows it.
#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

class PressAnyKeyToContinue final : public engine::Component {
 public:
  engine::Ref<engine::Text> text;
  bool sceneIsReady = false;

 protected:
  void Start() override;
  void Update() override;
};

}  // namespace game
