/*
 * Loads the main menu through the loading screen, either when the timer ends or when Switch is
 * called directly.
 */
#include "menus/scene_switch.h"

#include "platform/scene_loader.h"

namespace game {

void SceneSwitch::Start() {
  Invoke(
      "Switch", [this] { Switch(); }, static_cast<double>(time));
}

void SceneSwitch::Switch() {
  engine::SceneLoader::Get(world()).LoadScene("_MainMenu", false, "LoadScreen");
}

}  // namespace game
