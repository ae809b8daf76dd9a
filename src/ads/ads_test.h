#pragma once
// The advert test screen: a stand-in main menu and selection screen, each panel a placement,
// and the way to the test gameplay scene.
#include "platform/engine.h"

namespace game {

class AdsTest final : public engine::Component {
 public:
  engine::Ref<engine::GameObject> MainMenuPannel;
  engine::Ref<engine::GameObject> selectionPannel;

  void BtnMainMenu();
  void BtnSelection();
  void BtnGamePlay();
};

}  // namespace game
