/*
 * Fills the world's scene registry with named builders and binds the handlers that scenes refer to
 * by name, so that a scene can later be built from its name alone.
 */
#include "scenes/scenes.h"

#include "ads/ads_handlers.h"
#include "game/game_constants.h"
#include "game/gameplay_script.h"
#include "game/roratebtn.h"
#include "game/rotatebreak.h"
#include "game/spawn_handler.h"
#include "menus/menu_handlers.h"
#include "scenes/ads_scenes.h"

namespace scenes {

void RegisterGame(engine::World& world) {
  auto& registry = world.scenes();
  registry.AddSimple(kFirstScene, BuildConsent);
  registry.Add("_MainMenu", BuildMainMenu);
  // Not the same scene as "GamePlay" below: the underscore alone tells the two names apart.
  registry.Add("_GamePlay", BuildGamePlay);
  registry.AddSimple("LoadScreen", BuildLoadScreen);
  registry.AddSimple("LoadScreenPressToContinue", BuildLoadScreenPressToContinue);
  registry.Add("BigScene", BuildBigScene);
  registry.AddSimple("AdsTest", BuildAdsTest);
  registry.AddSimple("GamePlay", BuildGamePlayTest);
  game::RegisterGamePlayHandlers(world.handlers());
  game::RegisterSpawnHandlers(world.handlers());
  game::RegisterMenuHandlers(world.handlers());
  game::RegisterAdsHandlers(world.handlers());
  auto& h = world.handlers();
  // Each handler is bound under a component name and a method name given as text. Renaming the C++
  // method leaves that text as it was, so whatever refers to it stays valid.
  h.Bind<game::Roratebtn>("Roratebtn", "RotateTo45", &game::Roratebtn::RotateTo45);
  h.Bind<game::Roratebtn>("Roratebtn", "RotateTo0", &game::Roratebtn::RotateTo0);
  h.Bind<game::rotatebreak>("rotatebreak", "RotateTo45", &game::rotatebreak::RotateTo45);
  h.Bind<game::rotatebreak>("rotatebreak", "RotateTo0", &game::rotatebreak::RotateTo0);
}

std::string StartScene() {
  return kFirstScene;
}

}  // namespace scenes
