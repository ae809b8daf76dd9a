// SDL's events as the game sees them: keys, the mouse on windows of any shape and density,
// fingers, and a game controller, through SDL itself with its dummy video driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/gameplay_fixture.h"
#include "platform/sdl/sdl_input.h"
#include "platform/ui.h"
#include "platform/vehicle.h"
#include "support/frames.h"

using engine::Input;
using engine::Key;
using engine::SdlInput;
using engine::Touch;
using engine::TouchPhase;
using engine::Vec2;

namespace {

constexpr double kFrame = testing_support::kFrame;

// SDL with no screen, and the input back-end on top of it.
class SdlSession {
 public:
  // A failed start leaves its reason in error_ and ready() false, so the fixture can skip instead
  // of failing. The error text is copied at once because later SDL calls may overwrite it.
  SdlSession() {
    // The hint has to come before the video subsystem starts, which is when SDL picks its driver.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error_ = SDL_GetError();
      return;
    }
    // Records that the subsystem came up, so the destructor quits it even if the input back-end
    // then fails, and does not quit what never started.
    video_ = true;
    input_ = std::make_unique<SdlInput>();
    if (!input_->ready()) {
      error_ = SDL_GetError();
      return;
    }
    // Whatever the dummy driver said on starting is not this test's.
    SDL_PumpEvents();
    // Flushing clears what is already in the queue, so the pump above has to bring waiting events
    // in first. A leftover would upset tests that compare the exact list of events seen.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  ~SdlSession() {
    // The back-end goes first, while the SDL subsystem it was built on is still up.
    input_.reset();
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;

  // Has to be true before input() is used: when the video driver fails there is no back-end to
  // dereference.
  bool ready() const { return input_ && input_->ready(); }
  const std::string& error() const { return error_; }
  SdlInput& input() { return *input_; }

 private:
  bool video_ = false;
  std::unique_ptr<SdlInput> input_;
  std::string error_;
};

// SDL copies the event into its queue, so callers may pass a local. The assertion returns from
// this helper alone; the calling test is marked failed but runs on.
void Push(SDL_Event& e) {
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Fills in the scancode and leaves the key symbol at zero, so a back-end that went by the printed
// letter instead of the key's position would find nothing.
void PushKey(SDL_Scancode code, bool down, int repeat = 0) {
  SDL_Event e;
  // SDL_Event is a union on the stack; zeroing it keeps the fields not set here from holding
  // garbage.
  SDL_zero(e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = static_cast<Uint8>(repeat);
  e.key.keysym.scancode = code;
  Push(e);
}

// A window of 0 names no window, and a `which` of 0 is an ordinary mouse. SDL_TOUCH_MOUSEID there
// marks a mouse event that SDL made from a finger.
void PushMouseButton(bool down, int x, int y, Uint32 window = 0, Uint8 button = SDL_BUTTON_LEFT,
                     Uint32 which = 0) {
  SDL_Event e;
  SDL_zero(e);
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = window;
  e.button.which = which;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  Push(e);
}

void PushMouseMotion(int x, int y, Uint32 window = 0) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window;
  e.motion.x = x;
  e.motion.y = y;
  Push(e);
}

// Finger positions are fractions from 0 to 1, not pixels. The type chooses between landing,
// sliding and lifting.
void PushFinger(Uint32 type, SDL_FingerID finger, float x, float y, SDL_TouchID device = 1) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  e.tfinger.touchId = device;
  e.tfinger.fingerId = finger;
  e.tfinger.x = x;
  e.tfinger.y = y;
  Push(e);
}

void ExpectNear(Vec2 got, Vec2 want, float tolerance = 0.01f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
}

class SdlInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sdl.ready()) GTEST_SKIP() << "SDL cannot start here: " << sdl.error();
    world.AddSystem(&sdl.input());
  }
  void TearDown() override { world.RemoveSystem(&sdl.input()); }
  void Frame() { world.Frame(kFrame); }
  const Input& In() { return world.input(); }

  // Declared before the session so that it is already capturing while SDL starts, and still is
  // while SDL shuts down.
  engine::LogCapture log{engine::LogCapture::Echo::Silence};
  SdlSession sdl;
  engine::World world;
};

// ---------------------------------------------------------------- keys

TEST_F(SdlInputTest, KeysArriveByPositionOnTheKeyboard) {
  struct Case {
    SDL_Scancode code;
    Key key;
  };
  const Case cases[] = {
      {SDL_SCANCODE_A, Key::A},
      {SDL_SCANCODE_Z, Key::Z},
      {SDL_SCANCODE_1, Key::Num1},
      {SDL_SCANCODE_9, Key::Num9},
      {SDL_SCANCODE_0, Key::Num0},
      {SDL_SCANCODE_F1, Key::F1},
      {SDL_SCANCODE_F12, Key::F12},
      {SDL_SCANCODE_SPACE, Key::Space},
      {SDL_SCANCODE_RETURN, Key::Return},
      {SDL_SCANCODE_KP_ENTER, Key::Return},
      {SDL_SCANCODE_ESCAPE, Key::Escape},
      {SDL_SCANCODE_AC_BACK, Key::Escape},
      {SDL_SCANCODE_LEFT, Key::Left},
      {SDL_SCANCODE_UP, Key::Up},
      {SDL_SCANCODE_RSHIFT, Key::RightShift},
      {SDL_SCANCODE_RALT, Key::RightAlt},
  };
  // Each key is released before the next row. Return and Escape are each reached from two
  // scancodes, and the second would show no fresh press if the first were still held.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(engine::KeyName(c.key)) + " from " + SDL_GetScancodeName(c.code));
    PushKey(c.code, true);
    Frame();
    EXPECT_TRUE(In().GetKeyDown(c.key));
    EXPECT_TRUE(In().GetKey(c.key));
    PushKey(c.code, false);
    Frame();
    EXPECT_TRUE(In().GetKeyUp(c.key));
    EXPECT_FALSE(In().GetKey(c.key));
  }
  PushKey(SDL_SCANCODE_F13, true);  // no key of the game's
  Frame();
  EXPECT_FALSE(In().AnyKeyDown());
}

TEST_F(SdlInputTest, APressIsDownForItsOwnFrameAndRepeatsAreNotPresses) {
  PushKey(SDL_SCANCODE_W, true);
  // Events wait in SDL's queue until a frame runs, so each push is followed by a frame before its
  // effect is read.
  Frame();
  EXPECT_TRUE(In().GetKeyDown(Key::W));
  EXPECT_TRUE(In().AnyKeyDown());
  PushKey(SDL_SCANCODE_W, true, 1);  // the key held long enough to repeat
  Frame();
  EXPECT_FALSE(In().GetKeyDown(Key::W));
  EXPECT_TRUE(In().GetKey(Key::W));
  PushKey(SDL_SCANCODE_W, false);
  Frame();
  EXPECT_TRUE(In().GetKeyUp(Key::W));
  PushKey(SDL_SCANCODE_W, true, 1);  // a late repeat after it came up
  Frame();
  EXPECT_FALSE(In().GetKey(Key::W));

  // Down and up between two frames: both edges, nothing held.
  PushKey(SDL_SCANCODE_S, true);
  PushKey(SDL_SCANCODE_S, false);
  Frame();
  // Sampling the held state once a frame would miss this tap altogether; both edges have to be
  // kept from the events.
  EXPECT_TRUE(In().GetKeyDown(Key::S));
  EXPECT_TRUE(In().GetKeyUp(Key::S));
  EXPECT_FALSE(In().GetKey(Key::S));
}

TEST_F(SdlInputTest, TheWindowSeesEveryEventFirstAndKeepsWhatItTakes) {
  std::vector<Uint32> seen;
  // Returning true keeps the event from the game; false lets it through. Here Q is taken and W
  // passes.
  sdl.input().windowEvents = [&seen](const SDL_Event& e) {
    seen.push_back(e.type);
    return e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_Q;
  };
  PushKey(SDL_SCANCODE_Q, true);
  PushKey(SDL_SCANCODE_W, true);
  Frame();
  // Q is in the list although it was taken: the handler sees an event before deciding on it, in
  // the order they were pushed.
  EXPECT_EQ(seen, (std::vector<Uint32>{SDL_KEYDOWN, SDL_KEYDOWN}));
  EXPECT_FALSE(In().GetKey(Key::Q));
  EXPECT_TRUE(In().GetKey(Key::W));
}

// ---------------------------------------------------------------- the mouse

struct WindowShape {
  const char* name;
  int windowWidth, windowHeight;  // SDL's window units; 0 for events with no window
  int drawableWidth, drawableHeight;
  Vec2 point;   // in window units
  Vec2 canvas;  // where it lands
};

class MouseOnWindows : public SdlInputTest, public ::testing::WithParamInterface<WindowShape> {};

TEST_P(MouseOnWindows, LandsOnTheCanvasWhereverTheWindowIsAndClicksWhereItWentDown) {
  const auto& s = GetParam();
  // The screen size is in drawable pixels, while the mouse reports window units. The created
  // window gets the smaller size, so the pixel density shows up as the ratio between the two, 2 in
  // the high-DPI rows.
  world.app().screenWidth = s.drawableWidth;
  world.app().screenHeight = s.drawableHeight;
  SDL_Window* window = nullptr;
  Uint32 id = 0;
  if (s.windowWidth > 0) {
    window = SDL_CreateWindow("test", 0, 0, s.windowWidth, s.windowHeight, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    id = SDL_GetWindowID(window);
  }
  const int x = static_cast<int>(s.point.x);
  const int y = static_cast<int>(s.point.y);

  // Motion with no button down moves the pointer without holding it.
  PushMouseMotion(x, y, id);
  Frame();
  ExpectNear(In().pointerPosition(), s.canvas);
  EXPECT_FALSE(In().pointerHeld());

  PushMouseButton(true, x, y, id);
  Frame();
  EXPECT_TRUE(In().pointerDownThisFrame());
  EXPECT_TRUE(In().pointerHeld());
  // Going down is not yet a click; that is reported in the frame of the release.
  EXPECT_TRUE(In().clicksThisFrame().empty());

  // Dragged off and let go: the click is where it went down, as the UI expects.
  PushMouseMotion(x / 2, y / 2, id);
  PushMouseButton(false, x / 2, y / 2, id);
  Frame();
  EXPECT_TRUE(In().pointerUpThisFrame());
  EXPECT_FALSE(In().pointerHeld());
  ASSERT_EQ(In().clicksThisFrame().size(), 1u);
  ExpectNear(In().clicksThisFrame()[0], s.canvas);
  // Halving happens in whole window units, so an odd coordinate would lose half a unit. The wider
  // tolerance leaves room for that.
  ExpectNear(In().pointerPosition(), s.canvas * 0.5f, 1.0f);
  if (window != nullptr) SDL_DestroyWindow(window);
}

// The canvas is at least 1280 by 720, and the tighter side sets the scale. FullHd: 1920 / 1280 =
// 1.5, so 960 lands on 640. PortraitPhone: 1080 / 1280 = 0.84375, so 1200 lands on 1422.222.
// HighDpiUltraWide: the height decides, 1080 / 720 = 1.5; x 1280 is pixel 2560, which lands on
// 1706.667. The row names become part of the test names, so they must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Shapes, MouseOnWindows,
    ::testing::Values(
        WindowShape{"CanvasSized", 0, 0, 1280, 720, {100, 200}, {100, 200}},
        WindowShape{"FullHd", 0, 0, 1920, 1080, {960, 540}, {640, 360}},
        // Taller than wide: the width fits, the canvas grows downwards.
        WindowShape{"PortraitPhone", 0, 0, 1080, 2400, {540, 1200}, {640, 1422.222f}},
        // Twice as many pixels as window units, as a high-DPI screen has.
        WindowShape{"HighDpi", 640, 360, 1280, 720, {320, 180}, {640, 360}},
        WindowShape{"HighDpiUltraWide", 1280, 540, 2560, 1080, {1280, 270}, {1706.667f, 360}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SdlInputTest, AClickReachesTheButtonUnderItOnceAndOtherButtonsAreIgnored) {
  engine::UiEvents ui;
  world.AddSystem(&ui);
  auto& target = world.CreateObject("Target");
  auto& rt = target.AddComponent<engine::RectTransform>();
  // With anchors and pivot at zero the button sits in the canvas's corner, 100 by 100: (50, 50) is
  // its middle and (300, 300) is well outside.
  rt.anchorMin = rt.anchorMax = rt.pivot = Vec2(0);
  rt.sizeDelta = Vec2(100, 100);
  int clicks = 0;
  target.AddComponent<engine::Button>().AddListener([&clicks] { ++clicks; });

  // Pressed on the button and released off it within one frame; it counts because a click belongs
  // to where the press began.
  PushMouseButton(true, 50, 50);
  PushMouseButton(false, 300, 300);
  Frame();
  EXPECT_EQ(clicks, 1);
  // A frame with no new events must not deliver the same click again.
  Frame();
  EXPECT_EQ(clicks, 1);

  // The right button, and SDL's mouse copy of a finger, are not the pointer.
  PushMouseButton(true, 50, 50, 0, SDL_BUTTON_RIGHT);
  PushMouseButton(false, 50, 50, 0, SDL_BUTTON_RIGHT);
  PushMouseButton(true, 50, 50, 0, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);
  PushMouseButton(false, 50, 50, 0, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);
  Frame();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(In().AnyKeyDown());
  // The UI system is a local and the world outlives it, so it has to come off before the test
  // returns.
  world.RemoveSystem(&ui);
}

// ---------------------------------------------------------------- fingers

TEST_F(SdlInputTest, FingersGoThroughTheirPhasesAndATapClicksWhereItLanded) {
  // This screen maps to a 1280 by 720 canvas, so a finger's fraction times that size is where it
  // lands: (0.9, 0.1) gives (1152, 72).
  world.app().screenWidth = 1920;
  world.app().screenHeight = 1080;
  // Reads the list afresh on every call and returns a copy, so no reference is held across a
  // frame.
  auto touches = [this] { return In().touches(); };
  // Gives the phase as a number so that -1 can stand for a finger no longer in the list.
  auto phaseOf = [&](int id) {
    for (const Touch& t : touches()) {
      if (t.id == id) return static_cast<int>(t.phase);
    }
    return -1;
  };

  PushFinger(SDL_FINGERDOWN, 7, 0.5f, 0.5f);
  Frame();
  ASSERT_EQ(touches().size(), 1u);
  // The id is read back instead of assumed to be SDL's 7; later checks follow the finger by it.
  const int first = touches()[0].id;
  EXPECT_EQ(touches()[0].phase, TouchPhase::Began);
  ExpectNear(touches()[0].position, {640, 360});
  EXPECT_TRUE(In().AnyKeyDown());

  // No event arrives for a resting finger, yet it stays in the list, and it no longer counts as a
  // new press.
  Frame();
  EXPECT_EQ(phaseOf(first), static_cast<int>(TouchPhase::Stationary));
  EXPECT_FALSE(In().AnyKeyDown());

  // It slides while a second finger lands.
  PushFinger(SDL_FINGERMOTION, 7, 0.25f, 0.5f);
  PushFinger(SDL_FINGERDOWN, 9, 0.9f, 0.1f);
  Frame();
  ASSERT_EQ(touches().size(), 2u);
  EXPECT_EQ(phaseOf(first), static_cast<int>(TouchPhase::Moved));
  ExpectNear(touches()[0].position, {320, 360});
  const int second = touches()[1].id;
  EXPECT_NE(second, first);
  EXPECT_EQ(phaseOf(second), static_cast<int>(TouchPhase::Began));
  ExpectNear(touches()[1].position, {1152, 72});

  // Lifted far from where it landed: the click is where it landed.
  PushFinger(SDL_FINGERUP, 7, 0.3f, 0.6f);
  // A lifted finger stays listed for this one frame as Ended, so that game code can react, and is
  // gone in the next.
  Frame();
  EXPECT_EQ(phaseOf(first), static_cast<int>(TouchPhase::Ended));
  EXPECT_EQ(phaseOf(second), static_cast<int>(TouchPhase::Stationary));
  ASSERT_EQ(In().clicksThisFrame().size(), 1u);
  ExpectNear(In().clicksThisFrame()[0], {640, 360});

  Frame();
  EXPECT_EQ(phaseOf(first), -1);
  EXPECT_EQ(touches().size(), 1u);
  EXPECT_TRUE(In().clicksThisFrame().empty());

  // A tap quicker than a frame still lands, ends and clicks.
  PushFinger(SDL_FINGERDOWN, 11, 0.1f, 0.2f);
  PushFinger(SDL_FINGERUP, 11, 0.1f, 0.2f);
  Frame();
  EXPECT_TRUE(In().AnyKeyDown());
  ASSERT_EQ(In().clicksThisFrame().size(), 1u);
  ExpectNear(In().clicksThisFrame()[0], {128, 144});
  Frame();
  // The second finger has been down throughout, so the count returns to one and not to zero, and
  // it keeps its id.
  EXPECT_EQ(touches().size(), 1u);
  EXPECT_EQ(touches()[0].id, second);

  PushFinger(SDL_FINGERUP, 9, 0.9f, 0.1f);
  // The first frame reports the lift and the second drops the finger, so both are needed before
  // the list is empty.
  Frame();
  Frame();
  EXPECT_TRUE(touches().empty());
}

TEST_F(SdlInputTest, TheMouseDressedAsAFingerIsNotATouch) {
  // SDL gives this device id to touches it makes from the mouse. The mouse events already cover
  // those, so taking both would count one press twice.
  PushFinger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID);
  Frame();
  EXPECT_TRUE(In().touches().empty());
  // Nor is a finger that went down before the game listened.
  PushFinger(SDL_FINGERUP, 3, 0.5f, 0.5f);
  Frame();
  EXPECT_TRUE(In().touches().empty());
  EXPECT_TRUE(In().clicksThisFrame().empty());
}

// ---------------------------------------------------------------- game controllers

// A game controller that exists only in SDL: every standard button and axis, set by hand.
class VirtualPad {
 public:
  // Attaching can fail; joystick_ then stays null, plugged() is false and the setters do nothing.
  VirtualPad() {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    // Buttons are numbered from zero up to the d-pad's right, which makes 15. The masks set one
    // bit per control, telling SDL which standard axes and buttons this device has.
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.button_mask = (1u << desc.nbuttons) - 1;
    desc.name = "Curbside test pad";
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    if (index_ >= 0) joystick_ = SDL_JoystickOpen(index_);
    // Triggers rest at the bottom of their travel.
    Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
  }
  ~VirtualPad() { Unplug(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool plugged() const { return joystick_ != nullptr; }
  // A new value reaches readers when SDL next updates its joysticks, so a frame has to run before
  // it is checked.
  void Axis(SDL_GameControllerAxis axis, Sint16 value) {
    if (joystick_) SDL_JoystickSetVirtualAxis(joystick_, axis, value);
  }
  void Button(SDL_GameControllerButton button, bool down) {
    if (joystick_) SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
  }
  void Unplug() {
    // Makes a second call harmless: a test may unplug the pad itself, and the destructor then
    // calls this again.
    if (joystick_ == nullptr) return;
    SDL_JoystickClose(joystick_);
    SDL_JoystickDetachVirtual(index_);
    joystick_ = nullptr;
  }

 private:
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

TEST_F(SdlInputTest, AControllerFillsTheGamepadFromPluggingInToPullingOut) {
  EXPECT_FALSE(In().gamepad().connected);
  VirtualPad pad;
  ASSERT_TRUE(pad.plugged()) << SDL_GetError();
  // The pad is attached after the back-end has started, so this frame has to pick it up as a newly
  // plugged device.
  Frame();
  ASSERT_TRUE(In().gamepad().connected);
  // Zero here depends on the pad's constructor pulling the triggers to their minimum; an axis
  // value of 0 reads as half way down.
  EXPECT_EQ(In().gamepad().leftTrigger, 0);
  EXPECT_EQ(In().gamepad().rightTrigger, 0);

  // Half right is 16384 / 32767, about 0.5, and (0.5 - 0.2) / (1 - 0.2) = 0.375. The nudge is
  // about 0.09 on each axis, inside the zone. Positive y is down, as SDL has it.
  struct Case {
    const char* name;
    Sint16 x, y;
    Vec2 stick;
  };
  // Dead zone of 0.2: inside it nothing, beyond it travel starts again from nothing.
  const Case sticks[] = {
      {"centred", 0, 0, {0, 0}},
      {"a nudge", 3000, -3000, {0, 0}},
      {"half right", 16384, 0, {0.375f, 0}},
      {"full left", -32768, 0, {-1, 0}},
      {"full down", 0, 32767, {0, 1}},
  };
  for (const auto& c : sticks) {
    SCOPED_TRACE(c.name);
    // Both axes are set in each row, so nothing carries over from the one before.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, c.x);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, c.y);
    Frame();
    ExpectNear(In().gamepad().leftStick, c.stick, 0.002f);
  }

  pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MAX);
  pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);  // half way down
  Frame();
  EXPECT_NEAR(In().gamepad().rightTrigger, 1.0f, 0.001f);
  EXPECT_NEAR(In().gamepad().leftTrigger, 0.5f, 0.01f);

  struct ButtonCase {
    SDL_GameControllerButton button;
    // A pointer to member lets one table pair each SDL button with the field it should fill.
    bool engine::Gamepad::*field;
  };
  const ButtonCase buttons[] = {
      {SDL_CONTROLLER_BUTTON_A, &engine::Gamepad::south},
      {SDL_CONTROLLER_BUTTON_B, &engine::Gamepad::east},
      {SDL_CONTROLLER_BUTTON_X, &engine::Gamepad::west},
      {SDL_CONTROLLER_BUTTON_Y, &engine::Gamepad::north},
      {SDL_CONTROLLER_BUTTON_START, &engine::Gamepad::start},
      {SDL_CONTROLLER_BUTTON_BACK, &engine::Gamepad::back},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, &engine::Gamepad::dpadUp},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, &engine::Gamepad::dpadDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, &engine::Gamepad::dpadLeft},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, &engine::Gamepad::dpadRight},
  };
  for (const auto& b : buttons) {
    SCOPED_TRACE(SDL_GameControllerGetStringForButton(b.button));
    pad.Button(b.button, true);
    Frame();
    // Checks the whole table for each press, so a button wired to two fields, or to the wrong one,
    // shows up as well.
    for (const auto& other : buttons) {
      EXPECT_EQ(In().gamepad().*other.field, other.button == b.button)
          << SDL_GameControllerGetStringForButton(other.button);
    }
    pad.Button(b.button, false);
    Frame();
    EXPECT_FALSE(In().gamepad().*b.field);
  }

  // South is held, and the right trigger is still at its maximum from above, so the zeros below
  // come from pulling the pad out and not from controls at rest.
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  Frame();
  pad.Unplug();
  Frame();
  EXPECT_FALSE(In().gamepad().connected);
  EXPECT_FALSE(In().gamepad().south);
  EXPECT_EQ(In().gamepad().rightTrigger, 0);
}

// The controller in the gameplay scene, from SDL to the car's controls and the pause screen.
class SdlGamepadInTheSceneTest : public GamePlayTest {
 protected:
  // The base comes first because the input is added to its world. A skip returns from here before
  // any scene is loaded.
  void SetUp() override {
    GamePlayTest::SetUp();
    if (!sdl.ready()) GTEST_SKIP() << "SDL cannot start here: " << sdl.error();
    world.AddSystem(&sdl.input());
    Load(1);
    Frames(2);
  }
  void TearDown() override {
    // GoogleTest runs TearDown after a skipped SetUp too, when there may be no back-end to remove.
    // Otherwise it leaves the world here, since sdl is destroyed before the base class.
    if (sdl.ready()) world.RemoveSystem(&sdl.input());
    GamePlayTest::TearDown();
  }

  SdlSession sdl;
};

TEST_F(SdlGamepadInTheSceneTest, TriggersDriveAndStartPauses) {
  VirtualPad pad;
  ASSERT_TRUE(pad.plugged()) << SDL_GetError();
  Frames(1);
  auto* throttle = Obj("Throttle")->GetComponent<engine::DriveControl>();
  auto* brake = Obj("Brake")->GetComponent<engine::DriveControl>();
  auto* right = Obj("Right")->GetComponent<engine::DriveControl>();
  auto* nitro = Obj("Nitro")->GetComponent<engine::DriveControl>();

  pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MAX);
  // Well past the dead zone: 30000 / 32767 is about 0.92, which leaves about 0.89 of the travel.
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 30000);
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  Frames(1);
  EXPECT_TRUE(throttle->pressed);
  EXPECT_TRUE(right->pressed);
  EXPECT_TRUE(nitro->pressed);
  EXPECT_FALSE(brake->pressed);

  // Back to the minimum and not to 0, which would leave the throttle trigger half pressed.
  pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
  pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MAX);
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  pad.Button(SDL_CONTROLLER_BUTTON_A, false);
  Frames(1);
  EXPECT_FALSE(throttle->pressed);
  EXPECT_FALSE(right->pressed);
  EXPECT_FALSE(nitro->pressed);
  EXPECT_TRUE(brake->pressed);

  pad.Button(SDL_CONTROLLER_BUTTON_START, true);
  Frames(1);
  EXPECT_TRUE(Shown("pauseScreen"));
  pad.Button(SDL_CONTROLLER_BUTTON_START, false);
  // The release needs a frame of its own: pausing goes by the press, so the second one counts once
  // the button has been seen up.
  Frames(1);
  pad.Button(SDL_CONTROLLER_BUTTON_START, true);
  Frames(1);
  EXPECT_FALSE(Shown("pauseScreen"));
  // Closing the pause screen must also set time running at normal speed again.
  EXPECT_EQ(world.timeScale(), 1);
}

}  // namespace
