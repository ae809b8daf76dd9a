#pragma once
// Every scene of the game, registered in build order, and the handlers scene buttons call.
#include <string>

#include "platform/engine.h"

namespace scenes {

// The first scene of the game: consent, then the main menu.
inline constexpr const char* kFirstScene = "_Consent";
// Seconds from consent (or from launch, once consent is given) to the main menu's load.
inline constexpr int kConsentToMenuSeconds = 2;

void RegisterGame(engine::World& world);

// Where a run starts when no scene is asked for.
std::string StartScene();

// Builders of the individual scenes.
void BuildConsent(engine::World& world);
engine::SceneBuild BuildMainMenu(engine::World& world);
engine::SceneBuild BuildGamePlay(engine::World& world);
void BuildLoadScreen(engine::World& world);
void BuildLoadScreenPressToContinue(engine::World& world);
engine::SceneBuild BuildBigScene(engine::World& world);

}  // namespace scenes
