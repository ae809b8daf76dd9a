// The loading scenes shown between scenes, and the loader's demonstration scene.
#include <string>

#include "menus/example.h"
#include "menus/press_any_key_to_continue.h"
#include "menus/progress_bar.h"
#include "platform/render.h"
#include "scenes/menu_scene_parts.h"
#include "scenes/meshes_content.h"
#include "scenes/scenes.h"
#include "scenes/ui_builders.h"

namespace scenes {
namespace {

// Builds two loading screens on one shared canvas, and a large scene that exists to take time to
// build. Both loading builders start from the same canvas helper, and the second adds a key prompt
// to the canvas it returns. The large scene is a coroutine: environment, camera and buttons come
// first, then the towers row by row, with a progress fraction yielded between rows so that its
// caller gets control back while the build goes on.
constexpr int kBigSceneSteps = 40;
constexpr int kBigSceneRow = 8;

engine::GameObject& LoadingCanvas(engine::World& world) {
  auto& canvas = Panel(world, nullptr, "Canvas", Fill(), {0.05f, 0.07f, 0.12f, 1});
  auto& title = Label(world, &canvas, "Title", At(0.5f, 0.3f, 900, 110), "Curbside", 80);
  title.color = kMenuAccent;
  Label(world, &canvas, "LoadingText", At(0.5f, 0.5f, 600, 80), "Loading...", 44);
  auto& bar = Panel(world, &canvas, "ProgressBar", At(0.5f, 0.62f, 800, 30), {0.3f, 0.3f, 0.3f, 1});
  auto& slider = bar.AddComponent<engine::Slider>();
  slider.minValue = 0;
  slider.maxValue = 100;
  slider.wholeNumbers = true;
  slider.fillColor = kMenuAccent;
  bar.AddComponent<game::ProgressBar>();
  return canvas;
}

}  // namespace

void BuildLoadScreen(engine::World& world) {
  LoadingCanvas(world);
}

void BuildLoadScreenPressToContinue(engine::World& world) {
  auto& canvas = LoadingCanvas(world);
  auto& prompt =
      Label(world, &canvas, "PressToContinue", At(0.5f, 0.8f, 800, 60), "Press any key", 36);
  prompt.gameObject().AddComponent<game::PressAnyKeyToContinue>();
}

engine::SceneBuild BuildBigScene(engine::World& world) {
  MakeEnvironment(world);
  auto& camera = world.CreateObject("MainCamera");
  camera.SetTag("MainCamera");
  camera.AddComponent<engine::Camera>();
  camera.transform().localPosition = engine::Vec3(0, 30, -60);
  camera.transform().localRotation = glm::angleAxis(glm::radians(25.0f), engine::Vec3(1, 0, 0));

  auto& canvas = Panel(world, nullptr, "Canvas", Fill());
  auto& example = canvas.AddComponent<game::Example>();
  OnClick<game::Example>(
      MakeButton(world, &canvas, "LoadButton", At(0.3f, 0.88f, 360, 80), "Load again"), example,
      [](game::Example& e) { e.Loadlevel(); });
  OnClick<game::Example>(
      MakeButton(world, &canvas, "LoadPressButton", At(0.7f, 0.88f, 360, 80), "Load, then press"),
      example, [](game::Example& e) { e.Loadlevel2(); });

  // Rows of towers, one row a step, so the loader has a build to show progress on.
  auto& towers = world.CreateObject("Towers");
  // 40 steps of 8 towers make 320 objects, named Tower0 to Tower319 without repeats.
  for (int step = 0; step < kBigSceneSteps; ++step) {
    for (int k = 0; k < kBigSceneRow; ++k) {
      auto& tower = world.CreateObject("Tower" + std::to_string(step * kBigSceneRow + k), &towers);
      // The remainder runs from 0 to 10, so heights go from 4 to 24 in twos: step 1, k 2 gives 13
      // % 11 = 2 and a height of 8.
      const float height = 4.0f + static_cast<float>((step * 7 + k * 3) % 11) * 2.0f;
      // Half the height in y puts the base of the centred box on the ground.
      tower.transform().localPosition =
          engine::Vec3(static_cast<float>(k - kBigSceneRow / 2) * 12.0f, height / 2,
                       static_cast<float>(step) * 12.0f);
      AddMesh(tower, engine::MeshShape::Box, engine::Vec3(8, height, 8), engine::Vec3(0),
              {0.5f + 0.05f * static_cast<float>(k % 5), 0.55f, 0.62f, 1});
    }
    // The last row ends the coroutine without a yield, so the values handed out run from 0.025 to
    // 0.975.
    if (step + 1 < kBigSceneSteps) {
      co_yield static_cast<float>(step + 1) / static_cast<float>(kBigSceneSteps);
    }
  }
}

}  // namespace scenes
