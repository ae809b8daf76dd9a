/*
 * Copies the loader's progress to the slider on every update, and does nothing where no slider
 * exists.
 */
#include "menus/progress_bar.h"

#include "platform/scene_loader.h"

namespace game {

void ProgressBar::Start() {
  slider = gameObject().GetComponent<engine::Slider>();
}

void ProgressBar::Update() {
  if (auto* s = slider.get()) {
    s->SetValue(static_cast<float>(engine::SceneLoader::Get(world()).progress()));
  }
}

}  // namespace game
