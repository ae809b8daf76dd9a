#pragma once
// The consent panel of the first scene: asked once per installation, then the switch to the
// main menu is shown.
#include <string>

#include "menus/policy_panel.h"
#include "platform/engine.h"

namespace game {

class PrivacyPolicy final : public engine::Component {
 public:
  engine::Ref<engine::GameObject> ppPanel;
  engine::Ref<engine::GameObject> switchScene;  // carries the SceneSwitch
  engine::Ref<PolicyPanel> policyPanel;         // the policy that ships with the game

  void PrivacyPolicyAccepted();
  // Opens the address; with none, the policy that ships with the game.
  void PrivacyPolicylink(const std::string& url);

 protected:
  void Awake() override;
  // Back closes the policy; the question itself must be answered, so Back leaves it alone.
  void Update() override;
};

}  // namespace game
