#pragma once
// What the gameplay scene's build steps hand from one to the next.
#include <utility>
#include <vector>

#include "game/gameplay_script.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

namespace game {
class SpawnHandler;
class PlayerTriggerHandler;
}  // namespace game

namespace scenes {

struct GamePlayParts {
  // The level
  engine::GameObject* map = nullptr;
  engine::GameObject* traffic = nullptr;
  engine::GameObject* waypointSystem = nullptr;
  game::SpawnHandler* spawner = nullptr;
  std::vector<game::PlayerTriggerHandler*> vehicles;
  // Cameras and the call
  engine::GameObject* bikeCamera = nullptr;
  engine::GameObject* callingScene = nullptr;
  engine::GameObject* callingscene = nullptr;
  std::vector<engine::GameObject*> cousCam;
  std::vector<engine::Animator*> callers;
  // The HUD
  engine::GameObject* canvas = nullptr;
  engine::GameObject* gpButtons = nullptr;
  engine::GameObject* bikeControlBtns = nullptr;
  engine::DriveControls controls;  // the on-screen pedals and steering every vehicle reads
  engine::GameObject* citymap = nullptr;
  engine::Text* timeText = nullptr;
  engine::GameObject* coins = nullptr;
  engine::GameObject* xp = nullptr;
  engine::Image* parkingImg = nullptr;
  engine::Image* blackoutImg = nullptr;
  // Screens and dialogs
  engine::GameObject* pauseScreen = nullptr;
  engine::GameObject* levelfailScreen = nullptr;
  engine::GameObject* levelcompleteScreen = nullptr;
  engine::GameObject* nextlevelbtn = nullptr;
  engine::GameObject* objectiveScreen = nullptr;
  engine::GameObject* rateScreen = nullptr;
  engine::GameObject* startObjectiveScreen = nullptr;
  engine::GameObject* licences[3] = {};
  engine::GameObject* conversationPanel = nullptr;
  engine::GameObject* conversationBox = nullptr;
  // The controller's sounds, read a few at a time: each file is decoded through once on load.
  engine::ClipRef music;
  engine::ClipRef click;
  engine::ClipRef levelFailed;
  engine::ClipRef levelComplete;
  engine::ClipRef thankYou;
  std::vector<engine::ClipRef> maleLines;
  std::vector<engine::ClipRef> femaleLines;
  // Buttons wired to the controller once it exists.
  std::vector<std::pair<engine::Button*, void (game::GamePlayScript::*)()>> wiring;
};

// The world the level happens in: ground, traffic, spawn points, vehicles, customers,
// mission and driving-test layouts, the spawner. Built before the controller.
void BuildLevel(engine::World& world, GamePlayParts& parts);

}  // namespace scenes
