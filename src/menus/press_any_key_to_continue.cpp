#include "menus/press_any_key_to_continue.h"

#include "platform/scene_loader.h"

namespace game {

void PressAnyKeyToContinue::Start() {
  text = gameObject().GetComponent<engine::Text>();
  if (auto* label = text.get()) label->SetEnabled(false);
  // The loader may outlive this scene's objects: the callback holds a weak handle only.
  engine::Ref<PressAnyKeyToContinue> self(this);
  engine::SceneLoader::Get(world()).SubscribeWaitingForActivation([self] {
    auto* prompt = self.get();
    if (prompt == nullptr) return;
    if (auto* label = prompt->text.get()) label->SetEnabled(true);
    prompt->sceneIsReady = true;
  });
}

void PressAnyKeyToContinue::Update() {
  if (sceneIsReady && world().input().AnyKeyDown()) {
    engine::SceneLoader::Get(world()).ActivateScene();
  }
}

}  // namespace game
