#include "scenes/scenes.h"

#include "game/gameplay_script.h"
#include "game/spawn_handler.h"

namespace scenes {

void RegisterGame(engine::World& world) {
  auto& registry = world.scenes();
  registry.AddSimple("_MainMenu", BuildMainMenu);
  registry.Add("_GamePlay", BuildGamePlay);
  registry.AddSimple("LoadScreen", BuildLoadScreen);
  game::RegisterGamePlayHandlers(world.handlers());
  game::RegisterSpawnHandlers(world.handlers());
}

std::string StartScene() {
  return "_GamePlay";
}

}  // namespace scenes
