// The loading scene shown between scenes, and the menu scene's first, plain form.
#include "game/game_constants.h"
#include "menus/progress_bar.h"
#include "platform/scene_loader.h"
#include "scenes/scenes.h"
#include "scenes/ui_builders.h"

namespace scenes {

void BuildLoadScreen(engine::World& world) {
  auto& canvas = Panel(world, nullptr, "Canvas", Fill(), {0.05f, 0.07f, 0.12f, 1});
  Label(world, &canvas, "LoadingText", At(0.5f, 0.45f, 600, 80), "Loading...", 48);
  auto& bar = Panel(world, &canvas, "ProgressBar", At(0.5f, 0.6f, 800, 30), {0.3f, 0.3f, 0.3f, 1});
  auto& slider = bar.AddComponent<engine::Slider>();
  slider.minValue = 0;
  slider.maxValue = 100;
  slider.wholeNumbers = true;
  bar.AddComponent<game::ProgressBar>();
}

void BuildMainMenu(engine::World& world) {
  auto& canvas = Panel(world, nullptr, "Canvas", Fill(), {0.1f, 0.12f, 0.2f, 1});
  Label(world, &canvas, "Title", At(0.5f, 0.3f, 800, 100), "Curbside", 72);
  auto& play = MakeButton(world, &canvas, "PlayButton", At(0.5f, 0.6f, 320, 90), "Free Ride");
  engine::World* w = &world;
  play.AddListener([w] {
    game::GameConstants::currentMode = 1;
    engine::SceneLoader::Get(*w).LoadScene("_GamePlay", false, "LoadScreen");
  });
}

}  // namespace scenes
