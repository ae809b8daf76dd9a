/*
 * Asks the scene loader for the same scene twice over, with a different flag and loading scene.
 */
#include "menus/example.h"

#include "platform/scene_loader.h"

namespace game {

void Example::Loadlevel() {
  engine::SceneLoader::Get(world()).LoadScene("BigScene", false, "LoadScreen");
}

void Example::Loadlevel2() {
  engine::SceneLoader::Get(world()).LoadScene("BigScene", true, "LoadScreenPressToContinue");
}

}  // namespace game
