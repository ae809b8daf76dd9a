/*
 * Shows the pause, game-over or success panel in place of the running view, then either brings the
 * view back or leaves for another scene. Both ways out go through HidePanels, which takes down all
 * three panels, so neither needs to know which one was up.
 */
#include "ads/game_play_test.h"

#include <string>
#include <vector>

namespace game {
namespace {

constexpr const char* kLog = "GamePlayTest";
constexpr size_t kMainMenuBuildIndex = 1;

void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
  if (auto* o = object.get()) o->SetActive(active);
}

}  // namespace

void GamePlayTest::btnPause() {
  SetActive(pasuePannel, true);
  SetActive(gameOn, false);
}

void GamePlayTest::btnGameOver() {
  SetActive(gameOverPannel, true);
  SetActive(gameOn, false);
}

void GamePlayTest::btnGameSuccess() {
  SetActive(gameSuccessPannel, true);
  SetActive(gameOn, false);
}

void GamePlayTest::HidePanels() {
  SetActive(gameOverPannel, false);
  SetActive(gameSuccessPannel, false);
  SetActive(pasuePannel, false);
}

void GamePlayTest::btnBack() {
  HidePanels();
  SetActive(gameOn, true);
}

void GamePlayTest::btnBackMainMenu() {
  HidePanels();
  const std::vector<std::string> order = world().scenes().BuildOrder();
  // Index 1 needs at least two scenes. With just one, the error is logged and this scene stays,
  // its panels already hidden.
  if (order.size() <= kMainMenuBuildIndex) {
    engine::Log::Error(kLog, "no scene at build index 1");
    return;
  }
  world().LoadScene(order[kMainMenuBuildIndex]);
}

}  // namespace game
