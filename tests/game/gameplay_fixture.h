#pragma once
// A headless gameplay scene on a clock the test steps, with its own in-memory saved state.
#include <gtest/gtest.h>

#include <string>

#include "audio/sound_manager.h"
#include "game/game_constants.h"
#include "game/gameplay_script.h"
#include "game/timer_script.h"
#include "platform/engine.h"
#include "platform/scene_loader.h"
#include "platform/ui.h"
#include "scenes/scenes.h"
#include "support/frames.h"

class GamePlayTest : public ::testing::Test {
 protected:
  static constexpr double kFrame = testing_support::kFrame;

  void SetUp() override {
    // The draws of one test must not depend on the tests that ran before it in the process.
    engine::Random::InitState(1);
    scenes::RegisterGame(world);
  }
  void TearDown() override {
    game::GameConstants::currentMode = 1;
    game::GameConstants::currentSpawnPoint = 0;
  }

  // Loads the gameplay scene as the menu would after choosing `mode`.
  game::GamePlayScript& Load(int mode) {
    game::GameConstants::currentMode = mode;
    world.LoadScene("_GamePlay");
    auto* c = game::GamePlayScript::_instance.get();
    EXPECT_NE(c, nullptr);
    return *c;
  }
  void Frames(int n) { testing_support::StepFrames(world, n); }
  void Seconds(double s) { testing_support::StepSeconds(world, s); }

  engine::GameObject* Obj(const std::string& name) { return world.FindIncludingInactive(name); }
  bool Shown(const std::string& name) {
    auto* o = Obj(name);
    EXPECT_NE(o, nullptr) << name;
    return o != nullptr && o->activeInHierarchy();
  }
  std::string LabelText(const std::string& name) {
    auto* o = Obj(name);
    auto* t = o != nullptr ? o->GetComponent<engine::Text>() : nullptr;
    return t != nullptr ? t->text() : "<no label " + name + ">";
  }
  int Pref(const char* key, int def = 0) { return world.prefs().GetInt(key, def); }
  game::TimerScript& Timer() { return *Obj("GamePlayManager")->GetComponent<game::TimerScript>(); }

  // Steps until the loader has replaced the loading scene (or gives up).
  std::string SceneAfterLoad() {
    for (int i = 0; i < 20 && (world.activeSceneName() == "LoadScreen" ||
                               engine::SceneLoader::Get(world).isLoading());
         ++i) {
      world.Frame(kFrame);
    }
    return world.activeSceneName();
  }

  // The sound manager's record of the clip, if it was played in this scene.
  game::Audio* Heard(const engine::ClipRef& clip) {
    return game::SoundManager::GetAudio(world, clip);
  }

  engine::LogCapture log{engine::LogCapture::Echo::Silence};
  engine::World world;
};
