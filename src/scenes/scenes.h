#pragma once
// Every scene of the game, registered in build order, and the handlers scene buttons call.
#include <string>

#include "platform/engine.h"

namespace scenes {

void RegisterGame(engine::World& world);

// Where a run starts when no scene is asked for. The gameplay scene until the menus exist.
std::string StartScene();

// Builders of the individual scenes.
engine::SceneBuild BuildGamePlay(engine::World& world);
void BuildLoadScreen(engine::World& world);
void BuildMainMenu(engine::World& world);

}  // namespace scenes
