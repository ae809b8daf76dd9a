#pragma once
// The advert test gameplay screen: a running view and the pause, game-over and success
// panels that carry the in-game placements.
#include "platform/engine.h"

namespace game {

class GamePlayTest final : public engine::Component {
 public:
  engine::Ref<engine::GameObject> pasuePannel;
  engine::Ref<engine::GameObject> gameOverPannel;
  engine::Ref<engine::GameObject> gameSuccessPannel;
  engine::Ref<engine::GameObject> gameOn;

  void btnPause();
  void btnGameOver();
  void btnGameSuccess();
  void btnBack();
  // Back to the scene second in the build order.
  void btnBackMainMenu();

 private:
  void HidePanels();
};

}  // namespace game
