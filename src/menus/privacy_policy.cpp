#include "menus/privacy_policy.h"

#include "platform/app.h"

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

void PrivacyPolicy::PrivacyPolicyAccepted() {
  SetActive(ppPanel, false);
  world().prefs().SetString("PPAccepted", "Yes");
  SetActive(switchScene, true);
}

void PrivacyPolicy::PrivacyPolicylink(const std::string& url) {
  engine::OpenAddress(world(), url);
}

}  // namespace game
