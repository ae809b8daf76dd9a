// The first scene of the game: the consent panel on the first launch, then the way to the menu.
#include "game/game_constants.h"
#include "menus/privacy_policy.h"
#include "menus/scene_switch.h"
#include "scenes/menu_scene_parts.h"
#include "scenes/scenes.h"
#include "scenes/ui_builders.h"

namespace scenes {

void BuildConsent(engine::World& world) {
  auto& manager = world.CreateObject("PrivacyPolicyManager");
  auto& policy = manager.AddComponent<game::PrivacyPolicy>();

  auto& canvas = Panel(world, nullptr, "Canvas", Fill(), {0.05f, 0.07f, 0.12f, 1});
  auto& title = Label(world, &canvas, "Title", At(0.5f, 0.22f, 900, 110), "Curbside", 96);
  title.color = kMenuAccent;

  auto& switchScene = Panel(world, &canvas, "SwitchScene", Fill());
  switchScene.SetActive(false);
  switchScene.AddComponent<game::SceneSwitch>().time = kConsentToMenuSeconds;
  Label(world, &switchScene, "Starting", At(0.5f, 0.6f, 600, 60), "Starting...", 36);
  policy.switchScene = &switchScene;

  auto& panel = Panel(world, &canvas, "PrivacyPolicyPanel", At(0.5f, 0.6f, 860, 400), kMenuCard);
  panel.GetComponent<engine::Image>()->sprite = "card";
  Label(world, &panel, "Heading", At(0.5f, 0.14f, 780, 60), "Your privacy", 44);
  Label(world, &panel, "Message", At(0.5f, 0.42f, 780, 140),
        "We keep your progress on this device and show ads from our partners. Please read and "
        "accept our privacy policy to play.",
        28);
  auto& link = MakeButton(world, &panel, "PolicyLink", At(0.28f, 0.82f, 300, 70), "Read Policy");
  link.gameObject().GetComponent<engine::Image>()->color = {0.35f, 0.45f, 0.7f, 1};
  OnClick<game::PrivacyPolicy>(link, policy, [](game::PrivacyPolicy& p) {
    p.PrivacyPolicylink(game::GameConstants::_ConsentPolicyLink);
  });
  auto& accept = MakeButton(world, &panel, "AcceptButton", At(0.72f, 0.82f, 300, 70), "Accept");
  OnClick<game::PrivacyPolicy>(accept, policy,
                               [](game::PrivacyPolicy& p) { p.PrivacyPolicyAccepted(); });
  policy.ppPanel = &panel;
}

}  // namespace scenes
