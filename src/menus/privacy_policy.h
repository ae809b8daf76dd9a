#pragma once
// The consent panel of the first scene: asked once per installation, then the switch to the
// main menu is shown.
#include <string>

#include "platform/engine.h"

namespace game {

class PrivacyPolicy final : public engine::Component {
 public:
  engine::Ref<engine::GameObject> ppPanel;
  engine::Ref<engine::GameObject> switchScene;  // carries the SceneSwitch

  void PrivacyPolicyAccepted();
  void PrivacyPolicylink(const std::string& url);

 protected:
  void Awake() override;
};

}  // namespace game
