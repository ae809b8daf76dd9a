/*
 * Swaps the menu and selection panels, switching one on as the other goes off, or loads the
 * gameplay scene.
 */
#include "ads/ads_test.h"

namespace game {
namespace {

// A reference that reads null is skipped.
void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
  if (auto* o = object.get()) o->SetActive(active);
}

}  // namespace

void AdsTest::BtnMainMenu() {
  SetActive(MainMenuPannel, true);
  SetActive(selectionPannel, false);
}

void AdsTest::BtnSelection() {
  SetActive(MainMenuPannel, false);
  SetActive(selectionPannel, true);
}

void AdsTest::BtnGamePlay() {
  world().LoadScene("GamePlay");
}

}  // namespace game
