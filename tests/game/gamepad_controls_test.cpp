// Driving with a game controller beside the keyboard and touch, and the pause keys.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/gamepad_controls.h"
#include "game/gameplay_fixture.h"
#include "game/keyboard_controls.h"
#include "platform/ui.h"
#include "platform/vehicle.h"
#include "support/frames.h"

using engine::DriveControl;
using engine::Gamepad;
using engine::Key;
using engine::World;

namespace {

constexpr double kFrame = testing_support::kFrame;

// Feeds the pad and keys the way the SDL back-end does: after the frame's edges are cleared.
class Feed final : public engine::WorldSystem {
 public:
  Gamepad pad;
  std::vector<std::pair<Key, bool>> keys;  // key, down; fed once
  void PollInput(World& world) override {
    world.input().SetGamepad(pad);
    for (auto [key, down] : keys) {
      if (down) {
        world.input().PressKey(key);
      } else {
        world.input().ReleaseKey(key);
      }
    }
    keys.clear();
  }
};

Gamepad Connected() {
  Gamepad pad;
  pad.connected = true;
  return pad;
}

class GamepadControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.AddSystem(&feed);
    auto& hud = world.CreateObject("Controls");
    for (DriveControl** c : {&race, &brake, &left, &right, &nitro}) {
      *c = &world.CreateObject("Control", &hud).AddComponent<DriveControl>();
    }
    auto& keys = hud.AddComponent<game::KeyboardControls>();
    keys.raceButton = race;
    keys.brakeButton = brake;
    keys.leftButton = left;
    keys.rightButton = right;
    keys.nitroButton = nitro;
    hud.AddComponent<game::GamepadControls>().controls = {race, brake, left, right, nitro};
    feed.pad = Connected();
    world.Frame(kFrame);
  }
  // Which controls are pressed, as letters: t(hrottle) b(rake) l(eft) r(ight) n(itro).
  std::string Pressed() const {
    std::string out;
    const std::pair<char, DriveControl*> all[] = {
        {'t', race}, {'b', brake}, {'l', left}, {'r', right}, {'n', nitro}};
    for (auto [letter, c] : all) {
      if (c->pressed) out += letter;
    }
    return out;
  }
  void Frame() { world.Frame(kFrame); }

  World world;
  Feed feed;
  DriveControl* race = nullptr;
  DriveControl* brake = nullptr;
  DriveControl* left = nullptr;
  DriveControl* right = nullptr;
  DriveControl* nitro = nullptr;
};

TEST_F(GamepadControlsTest, EachInputPressesItsControlPastItsThreshold) {
  struct Case {
    const char* name;
    void (*set)(Gamepad&);
    const char* pressed;
  };
  const Case cases[] = {
      {"right trigger at the line", [](Gamepad& p) { p.rightTrigger = 0.3f; }, ""},
      {"right trigger past it", [](Gamepad& p) { p.rightTrigger = 0.31f; }, "t"},
      {"left trigger at the line", [](Gamepad& p) { p.leftTrigger = 0.3f; }, ""},
      {"left trigger past it", [](Gamepad& p) { p.leftTrigger = 0.31f; }, "b"},
      {"stick a little left", [](Gamepad& p) { p.leftStick.x = -0.35f; }, ""},
      {"stick left", [](Gamepad& p) { p.leftStick.x = -0.36f; }, "l"},
      {"stick a little right", [](Gamepad& p) { p.leftStick.x = 0.35f; }, ""},
      {"stick right", [](Gamepad& p) { p.leftStick.x = 0.36f; }, "r"},
      {"stick down, right",
       [](Gamepad& p) {
         p.leftStick = {0.7f, 0.7f};
       },
       "r"},
      {"stick straight up", [](Gamepad& p) { p.leftStick.y = -1; }, ""},
      {"south", [](Gamepad& p) { p.south = true; }, "n"},
      {"the other face buttons", [](Gamepad& p) { p.east = p.west = p.north = p.back = true; }, ""},
      {"both pedals and steering",
       [](Gamepad& p) {
         p.rightTrigger = 1;
         p.leftTrigger = 1;
         p.leftStick.x = -1;
       },
       "tbl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    feed.pad = Connected();
    c.set(feed.pad);
    Frame();
    EXPECT_EQ(Pressed(), c.pressed);
    feed.pad = Connected();
    Frame();
    EXPECT_EQ(Pressed(), "");
  }
}

TEST_F(GamepadControlsTest, OnlyChangesReachAControlSoNoInputOverridesAnother) {
  // A key held while the pad rests.
  feed.keys = {{Key::W, true}};
  Frame();
  Frame();
  EXPECT_EQ(Pressed(), "t");

  // Pulling the trigger as well changes nothing; the key coming up lets go, though the
  // trigger is still held, and the pad does not press again until it is pulled anew.
  feed.pad.rightTrigger = 1;
  Frame();
  feed.keys = {{Key::W, false}};
  Frame();
  Frame();
  EXPECT_EQ(Pressed(), "");
  feed.pad.rightTrigger = 0;
  Frame();
  feed.pad.rightTrigger = 1;
  Frame();
  EXPECT_EQ(Pressed(), "t");

  // A finger on a control is left alone by a pad at rest.
  nitro->SetPressed(true);
  Frame();
  EXPECT_EQ(Pressed(), "tn");

  // A pad pulled out while held lets go of what it held.
  feed.pad = Gamepad{};
  Frame();
  EXPECT_EQ(Pressed(), "n");
}

// The gameplay scene: its pad works the scene's own controls and its pause button.
class GamepadInTheSceneTest : public GamePlayTest {
 protected:
  void SetUp() override {
    GamePlayTest::SetUp();
    world.AddSystem(&feed);
    feed.pad = Connected();
    controller = &Load(1);
    Frames(2);
  }
  bool Paused() { return Shown("pauseScreen") && world.timeScale() < 0.001; }

  Feed feed;
  game::GamePlayScript* controller = nullptr;
};

TEST_F(GamepadInTheSceneTest, ThePadDrivesTheOnScreenControlsAndTheyLightUp) {
  auto* throttle = Obj("Throttle")->GetComponent<DriveControl>();
  auto* leftControl = Obj("Left")->GetComponent<DriveControl>();
  auto disc = [this](const char* name) { return Obj(name)->GetComponent<engine::Image>()->color; };
  const engine::Color unlit = disc("Throttle");
  feed.pad.rightTrigger = 0.8f;
  feed.pad.leftStick.x = -0.9f;
  Frames(1);
  EXPECT_TRUE(throttle->pressed);
  EXPECT_TRUE(leftControl->pressed);
  // What the car hears shows on screen: the pressed discs are brighter than the rest.
  EXPECT_GT(disc("Throttle").a, unlit.a);
  EXPECT_GT(disc("Left").a, unlit.a);
  EXPECT_EQ(disc("Brake").a, unlit.a);
  feed.pad = Connected();
  Frames(1);
  EXPECT_FALSE(throttle->pressed);
  EXPECT_FALSE(leftControl->pressed);
  EXPECT_EQ(disc("Throttle").a, unlit.a);
  EXPECT_EQ(disc("Left").a, unlit.a);
}

struct PauseKey {
  const char* name;
  void (*press)(Feed&, bool down);
};
const PauseKey kPauseKeys[] = {
    {"Escape",
     [](Feed& f, bool down) {
       f.keys = {{Key::Escape, down}};
     }},
    {"Start", [](Feed& f, bool down) { f.pad.start = down; }},
    {"East, the pad's Back", [](Feed& f, bool down) { f.pad.east = down; }},
};

TEST_F(GamepadInTheSceneTest, EscapeAndStartPauseAndResumeOncePerPress) {
  for (const auto& key : kPauseKeys) {
    SCOPED_TRACE(key.name);
    ASSERT_FALSE(Paused());
    key.press(feed, true);
    Frames(1);
    EXPECT_TRUE(Paused());
    Frames(3);  // still held
    EXPECT_TRUE(Paused());
    key.press(feed, false);
    Frames(1);
    key.press(feed, true);
    Frames(1);
    EXPECT_FALSE(Paused());
    EXPECT_EQ(world.timeScale(), 1);
    key.press(feed, false);
    Frames(1);
  }
}

TEST_F(GamepadInTheSceneTest, NeitherPausesOnceTheLevelHasEnded) {
  controller->LevelFailed();
  for (const auto& key : kPauseKeys) {
    SCOPED_TRACE(key.name);
    key.press(feed, true);
    Frames(1);
    EXPECT_FALSE(Shown("pauseScreen"));
    key.press(feed, false);
    Frames(1);
  }
}

TEST_F(GamepadInTheSceneTest, ThePadDrivesOnTheRoadAndMovesTheFocusOnThePauseScreen) {
  engine::UiEvents ui;
  world.AddSystem(&ui);
  auto focused = [this] {
    std::string names;
    for (engine::Button* b : world.FindObjectsOfType<engine::Button>()) {
      if (b->focusedLook()) names += (names.empty() ? "" : ",") + b->gameObject().name();
    }
    return names;
  };
  auto tap = [this](bool Gamepad::*button) {
    feed.pad.*button = true;
    Frames(1);
    feed.pad.*button = false;
    Frames(1);
  };
  for (int i = 0; i < 900 && !Shown("OrderOK"); ++i) Frames(1);
  ASSERT_TRUE(Obj("OrderOK")->GetComponent<engine::Button>()->Click());
  Frames(2);
  ASSERT_TRUE(Shown("BikeControlBtns"));

  // On the road the arrows, the d-pad and south belong to the car: no focus, and south is nitro.
  tap(&Gamepad::dpadDown);
  feed.keys = {{Key::Down, true}};
  Frames(1);
  feed.keys = {{Key::Down, false}};
  Frames(1);
  EXPECT_EQ(focused(), "");
  feed.pad.south = true;
  Frames(1);
  EXPECT_TRUE(Obj("Nitro")->GetComponent<DriveControl>()->pressed);
  EXPECT_EQ(focused(), "");
  feed.pad.south = false;
  Frames(1);
  EXPECT_FALSE(Paused());

  // Paused, the pause screen covers the controls and the pad works its buttons.
  tap(&Gamepad::start);
  ASSERT_TRUE(Paused());
  EXPECT_EQ(focused(), "ResumeButton");
  tap(&Gamepad::dpadDown);
  EXPECT_EQ(focused(), "PauseRestartButton");
  tap(&Gamepad::dpadUp);
  EXPECT_EQ(focused(), "ResumeButton");
  tap(&Gamepad::south);
  EXPECT_FALSE(Paused());
  EXPECT_EQ(world.timeScale(), 1);
  EXPECT_EQ(focused(), "");
  world.RemoveSystem(&ui);
}

}  // namespace
