/*
 * Shows either the consent panel or the object that leads on to the main menu, depending on the
 * saved answer. Accepting saves "Yes", so later starts skip the question.
 */
#include "menus/privacy_policy.h"

#include "platform/app.h"
#include "platform/input.h"

namespace game {
namespace {

void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
  if (auto* o = object.get()) o->SetActive(active);
}

}  // namespace

void PrivacyPolicy::Awake() {
  const bool ask = world().prefs().GetString("PPAccepted", "No") == "No";
  SetActive(ppPanel, ask);
  SetActive(switchScene, !ask);
}

void PrivacyPolicy::Update() {
  if (!world().input().BackDown()) return;
  if (auto* panel = policyPanel.get(); panel != nullptr && panel->isOpen()) panel->Close();
}

void PrivacyPolicy::PrivacyPolicyAccepted() {
  SetActive(ppPanel, false);
  // Saved before the switch appears, because that object takes the player out of this scene.
  world().prefs().SetString("PPAccepted", "Yes");
  SetActive(switchScene, true);
}

void PrivacyPolicy::PrivacyPolicylink(const std::string& url) {
  if (!url.empty()) {
    engine::OpenAddress(world(), url);
  } else if (auto* panel = policyPanel.get()) {
    panel->Open();
  }
}

}  // namespace game
