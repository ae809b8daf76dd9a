#include "scenes/scenes.h"

#include "game/gameplay_script.h"
#include "game/roratebtn.h"
#include "game/rotatebreak.h"
#include "game/spawn_handler.h"

namespace scenes {

void RegisterGame(engine::World& world) {
  auto& registry = world.scenes();
  registry.AddSimple("_MainMenu", BuildMainMenu);
  registry.Add("_GamePlay", BuildGamePlay);
  registry.AddSimple("LoadScreen", BuildLoadScreen);
  game::RegisterGamePlayHandlers(world.handlers());
  game::RegisterSpawnHandlers(world.handlers());
  auto& h = world.handlers();
  h.Bind<game::Roratebtn>("Roratebtn", "RotateTo45", &game::Roratebtn::RotateTo45);
  h.Bind<game::Roratebtn>("Roratebtn", "RotateTo0", &game::Roratebtn::RotateTo0);
  h.Bind<game::rotatebreak>("rotatebreak", "RotateTo45", &game::rotatebreak::RotateTo45);
  h.Bind<game::rotatebreak>("rotatebreak", "RotateTo0", &game::rotatebreak::RotateTo0);
}

std::string StartScene() {
  return "_GamePlay";
}

}  // namespace scenes
