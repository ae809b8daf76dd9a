#pragma once
// Slides the strip of the store panel with its two arrows.
#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

class StoreHandler final : public engine::Component {
 public:
  engine::Ref<engine::Button> left;
  engine::Ref<engine::Button> right;
  engine::Ref<engine::GameObject> storePannel;  // the strip that slides

  void MoveLeft();
  void MoveRight();

 protected:
  void Start() override;

 private:
  engine::Sequence DelayMoveLeftPannel();
  engine::Sequence DelayMoveRightPannel();
};

}  // namespace game
