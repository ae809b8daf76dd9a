// Every screen answers the keyboard and a pad: a focus to move and press, and Back.
#include <optional>
#include <string>
#include <vector>

#include "game/gameplay_script.h"
#include "menu_fixture.h"

namespace {

using engine::Gamepad;
using engine::Key;

// The pad and touches fed the way the SDL back-end does, after the frame's edges are cleared.
class PadAndFingers final : public engine::WorldSystem {
 public:
  Gamepad pad;
  std::optional<std::vector<engine::Touch>> touches;  // fed once
  void PollInput(engine::World& world) override {
    world.input().SetGamepad(pad);
    if (touches) world.input().SetTouches(*std::exchange(touches, std::nullopt));
  }
};

class FocusTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    feed.pad.connected = true;
    world.AddSystem(&feed);
    world.AddSystem(&ui);
  }

  // The buttons drawn with the focus, by name.
  std::string Focused() {
    std::string names;
    for (engine::Button* b : world.FindObjectsOfType<engine::Button>()) {
      if (b->focusedLook()) names += (names.empty() ? "" : ",") + b->gameObject().name();
    }
    return names;
  }
  void PadTap(bool Gamepad::*button) {
    feed.pad.*button = true;
    Frames(1);
    feed.pad.*button = false;
    Frames(1);
  }
  // Steps the focus along with the d-pad until it reaches `name`; false when it never does.
  bool PadTo(const std::string& name) {
    for (int i = 0; i < 30; ++i) {
      if (Focused() == name) return true;
      PadTap(&Gamepad::dpadRight);
    }
    ADD_FAILURE() << "the focus never reached " << name << "; it is on " << Focused();
    return false;
  }
  bool PadPress(const std::string& name) {
    if (!PadTo(name)) return false;
    PadTap(&Gamepad::south);
    return true;
  }
  // Steps until `scene` is up and has had a frame, or gives up.
  bool Reach(const std::string& scene, int maxFrames = 600) {
    for (int i = 0; i < maxFrames && world.activeSceneName() != scene; ++i) Frames(1);
    Frames(1);
    return world.activeSceneName() == scene;
  }
  void TouchTap(const std::string& name) {
    const engine::Vec2 at = engine::CanvasRectOf(*Obj(name)).center();
    feed.touches = std::vector<engine::Touch>{{7, at, engine::TouchPhase::Began}};
    Frames(1);
    feed.touches = std::vector<engine::Touch>{{7, at, engine::TouchPhase::Ended}};
    Frames(1);
  }

  PadAndFingers feed;
  engine::UiEvents ui;
};

TEST_F(FocusTest, APadPlayerGoesFromConsentIntoALevelAndOutOfItsEndWithThePadAlone) {
  world.LoadScene(scenes::kFirstScene);
  Frames(1);
  EXPECT_EQ(Focused(), "");
  ASSERT_TRUE(PadPress("AcceptButton"));
  EXPECT_EQ(world.prefs().GetString("PPAccepted"), "Yes");
  ASSERT_TRUE(Reach("_MainMenu"));

  ASSERT_TRUE(PadPress("LevelsButton"));
  ASSERT_TRUE(Shown("ModeSelection"));
  ASSERT_TRUE(PadPress("FreeMode"));
  ASSERT_TRUE(Reach("_GamePlay"));
  auto* controller = game::GamePlayScript::_instance.get();
  ASSERT_NE(controller, nullptr);

  // The first order is typed out; its OK comes up at the end, and the pad closes it.
  for (int i = 0; i < 900 && !Shown("OrderOK"); ++i) Frames(1);
  ASSERT_TRUE(PadPress("OrderOK"));
  EXPECT_FALSE(Shown("StartObjectiveScreen"));

  controller->LevelFailed();
  for (int i = 0; i < 300 && !Shown("levelfailScreen"); ++i) Frames(1);
  ASSERT_TRUE(Shown("levelfailScreen"));
  ASSERT_TRUE(PadPress("FailHomeButton"));
  EXPECT_TRUE(Reach("_MainMenu"));
}

struct BackKey {
  const char* name;
  bool onThePad;  // else Escape on the keyboard
};

class BackTest : public FocusTest, public ::testing::WithParamInterface<BackKey> {
 protected:
  void PressBack() {
    if (GetParam().onThePad) {
      PadTap(&Gamepad::east);
    } else {
      keys.Tap(Key::Escape);
      Frames(2);
    }
  }
};

TEST_P(BackTest, EscapeAndThePadsEastButtonAreTheMenusBack) {
  LoadMenu();
  ASSERT_TRUE(Click("SettingsButton"));
  ASSERT_TRUE(Shown("Settings"));
  PressBack();
  EXPECT_FALSE(Shown("Settings"));
  EXPECT_TRUE(Shown("MainMenu"));
  // On the menu itself Back asks about leaving; Back again stays.
  PressBack();
  ASSERT_TRUE(Shown("ExitPanel"));
  PressBack();
  EXPECT_FALSE(Shown("ExitPanel"));
  EXPECT_FALSE(world.app().quitRequested);
}

INSTANTIATE_TEST_SUITE_P(Keys, BackTest,
                         ::testing::Values(BackKey{"Escape", false}, BackKey{"PadEast", true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(FocusTest, ADialogOverTheMenuHoldsTheFocusUntilItCloses) {
  LoadMenu();
  ASSERT_TRUE(PadTo("StoreButton"));
  PadTap(&Gamepad::east);
  ASSERT_TRUE(Shown("ExitPanel"));
  EXPECT_TRUE(Focused() == "ExitYes" || Focused() == "ExitNo") << Focused();
  for (int i = 0; i < 6; ++i) {
    PadTap(&Gamepad::dpadRight);
    EXPECT_TRUE(Focused() == "ExitYes" || Focused() == "ExitNo") << Focused();
  }
  ASSERT_TRUE(PadPress("ExitNo"));
  EXPECT_FALSE(Shown("ExitPanel"));
  EXPECT_EQ(Focused(), "StoreButton");
  EXPECT_FALSE(world.app().quitRequested);
}

TEST_F(FocusTest, ATouchPlayerNeverSeesAFocus) {
  world.LoadScene(scenes::kFirstScene);
  Frames(1);
  TouchTap("AcceptButton");
  EXPECT_EQ(world.prefs().GetString("PPAccepted"), "Yes");
  std::string seen;
  for (int i = 0; i < 600 && world.activeSceneName() != "_MainMenu"; ++i) {
    Frames(1);
    seen += Focused();
  }
  ASSERT_EQ(world.activeSceneName(), "_MainMenu");
  Frames(1);
  TouchTap("LevelsButton");
  ASSERT_TRUE(Shown("ModeSelection"));
  TouchTap("BackButton");
  Frames(5);
  seen += Focused();
  EXPECT_EQ(seen, "");
}

}  // namespace
