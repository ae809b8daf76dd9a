#pragma once
// The game's scenes, headless, from the first scene or the menu on, with saved state in memory
// and a clock the test steps.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "audio/sound_manager.h"
#include "game/game_constants.h"
#include "menus/main_menu_script.h"
#include "platform/engine.h"
#include "platform/scene_loader.h"
#include "platform/ui.h"
#include "scenes/scenes.h"
#include "support/frames.h"

// Presses a key for one frame when asked, as a keyboard back-end would.
class KeyTap final : public engine::WorldSystem {
 public:
  void Tap(engine::Key key = engine::Key::Space) { pending_ = key; }
  void PollInput(engine::World& world) override {
    if (down_) {
      world.input().ReleaseKey(*down_);
      down_.reset();
    }
    if (pending_) {
      world.input().PressKey(*pending_);
      down_ = pending_;
      pending_.reset();
    }
  }

 private:
  std::optional<engine::Key> pending_;
  std::optional<engine::Key> down_;
};

class MenuTest : public ::testing::Test {
 protected:
  static constexpr double kFrame = testing_support::kFrame;

  void SetUp() override {
    scenes::RegisterGame(world);
    world.AddSystem(&keys);
  }
  void TearDown() override {
    game::GameConstants::currentMode = 1;
    game::GameConstants::currentSpawnPoint = 0;
    // The outward links as the settings' defaults make them, for the next test.
    world.settings() = engine::Settings();
    game::GameConstants::TakeSettings(world);
  }

  // The menu scene as the loader leaves it, after its first frame.
  game::MainMenuScript& LoadMenu() {
    world.LoadScene("_MainMenu");
    Frames(1);
    auto* menu = game::MainMenuScript::_instance.get();
    EXPECT_NE(menu, nullptr);
    return *menu;
  }
  game::MainMenuScript& Menu() { return *game::MainMenuScript::_instance.get(); }

  void Frames(int n) { testing_support::StepFrames(world, n); }
  void Seconds(double s) { testing_support::StepSeconds(world, s); }

  engine::GameObject* Obj(const std::string& name) { return world.FindIncludingInactive(name); }
  bool Shown(const std::string& name) {
    auto* o = Obj(name);
    EXPECT_NE(o, nullptr) << name;
    return o != nullptr && o->activeInHierarchy();
  }
  engine::Button* ButtonOf(const std::string& name) {
    auto* o = Obj(name);
    auto* b = o != nullptr ? o->GetComponent<engine::Button>() : nullptr;
    EXPECT_NE(b, nullptr) << name;
    return b;
  }
  // A player's click on the named button: false when it would not take one.
  bool Click(const std::string& name) {
    auto* b = ButtonOf(name);
    return b != nullptr && b->Click();
  }
  bool Interactable(const std::string& name) {
    auto* b = ButtonOf(name);
    return b != nullptr && b->interactable;
  }
  bool Call(const std::string& handler, std::optional<int> arg = std::nullopt) {
    const auto* fn = world.handlers().Find(handler);
    EXPECT_NE(fn, nullptr) << handler;
    return fn != nullptr && (*fn)(world, arg);
  }
  std::string LabelText(const std::string& name) {
    auto* o = Obj(name);
    auto* t = o != nullptr ? o->GetComponent<engine::Text>() : nullptr;
    return t != nullptr ? t->text() : "<no label " + name + ">";
  }
  int Pref(const char* key, int def = 0) { return world.prefs().GetInt(key, def); }
  engine::SceneLoader& Loader() { return engine::SceneLoader::Get(world); }

  // Steps until the loader has put up its target (or gives up), returning the scene then.
  std::string SceneAfterLoad(int maxFrames = 120) {
    for (int i = 0; i < maxFrames && (world.activeSceneName() == "LoadScreen" ||
                                      engine::SceneLoader::Get(world).isLoading());
         ++i) {
      world.Frame(kFrame);
    }
    return world.activeSceneName();
  }

  engine::LogCapture log{engine::LogCapture::Echo::Silence};
  KeyTap keys;
  engine::World world;
};
