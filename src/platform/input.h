#pragma once
// Input as game code sees it: keys, any press this frame, pointer and touches. Back-ends
// (the window, an input script) feed it between frames.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace engine {

enum class Key {
  Unknown,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Num0,
  Num1,
  Num2,
  Num3,
  Num4,
  Num5,
  Num6,
  Num7,
  Num8,
  Num9,
  Space,
  Return,
  Escape,
  Backspace,
  Tab,
  Left,
  Right,
  Up,
  Down,
  LeftShift,
  RightShift,
  LeftCtrl,
  RightCtrl,
  LeftAlt,
  RightAlt,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Count
};

// Names as the input script and the recorder write them ("W", "Space", "Left", "F11").
std::optional<Key> KeyFromName(std::string_view name);
std::string_view KeyName(Key key);

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
  int id = 0;
  Vec2 position{0.0f};  // canvas coordinates, 1280 x 720, origin top left
  TouchPhase phase = TouchPhase::Began;
};

// The first connected game controller, in the usual layout: sticks and triggers as numbers,
// face buttons by position (south is A on most pads).
struct Gamepad {
  bool connected = false;
  Vec2 leftStick{0.0f};   // -1..1, +x right, +y down
  float leftTrigger = 0;  // 0..1
  float rightTrigger = 0;
  bool south = false;
  bool east = false;
  bool west = false;
  bool north = false;
  bool start = false;
  bool back = false;
  bool dpadUp = false;
  bool dpadDown = false;
  bool dpadLeft = false;
  bool dpadRight = false;
};

// A pad's buttons as edges go. Up, Down, Left and Right are the d-pad or the left stick pushed
// well over that way (past Input::kStickPush, along its longer axis).
enum class PadButton { South, East, West, North, Start, Back, Up, Down, Left, Right, Count };

class Input {
 public:
  static constexpr float kCanvasWidth = 1280;
  static constexpr float kCanvasHeight = 720;
  // The stick counts as a direction past kStickPush and lets go only under kStickRelease, so a
  // thumb resting near the line does not flicker it.
  static constexpr float kStickPush = 0.5f;
  static constexpr float kStickRelease = 0.35f;

  bool GetKey(Key key) const;
  bool GetKeyDown(Key key) const;
  bool GetKeyUp(Key key) const;
  // Any key, mouse button or touch went down this frame.
  bool AnyKeyDown() const { return anyDown_ && !blocked_; }

  Vec2 pointerPosition() const { return pointer_; }
  bool pointerHeld() const { return pointerHeld_ && !blocked_; }
  bool pointerDownThisFrame() const { return pointerDown_ && !blocked_; }
  bool pointerUpThisFrame() const { return pointerUp_ && !blocked_; }
  const std::vector<Touch>& touches() const { return blocked_ ? kNoTouches : touches_; }
  const Gamepad& gamepad() const { return blocked_ ? kNoPad : gamepad_; }
  bool GetPadButton(PadButton button) const;
  // Not held when the frame began, held now.
  bool GetPadButtonDown(PadButton button) const;
  // Back went down: Escape (Android's back key comes as Escape) or the pad's east button.
  bool BackDown() const { return GetKeyDown(Key::Escape) || GetPadButtonDown(PadButton::East); }

  // Back-end side.
  void BeginFrame();
  void PressKey(Key key);
  void ReleaseKey(Key key);
  void PointerMove(Vec2 position);
  void PointerPress(Vec2 position);
  void PointerRelease(Vec2 position);
  // The fingers down now, once a frame; an ended touch is in one frame's list only. A touch
  // whose id is new counts as a press; one that ends is a click where it went down.
  void SetTouches(std::vector<Touch> touches);
  void SetGamepad(const Gamepad& pad);
  // A press that went down and up within one frame, as a tap or quick click does.
  void Click(Vec2 position);
  // Presses that came up this frame, each where it went down: what the UI treats as clicks.
  const std::vector<Vec2>& clicksThisFrame() const { return blocked_ ? kNoClicks : clicks_; }
  // Something above the game (an advert) took this click: the game never sees it.
  void TakeClick(size_t index);
  // Until the next frame the game reads no key, pointer, touch or pad at all, as when an
  // advert covers the screen. Back-ends keep feeding it, so held keys are right afterwards.
  void Block() { blocked_ = true; }
  bool blocked() const { return blocked_; }

 private:
  static constexpr int kKeys = static_cast<int>(Key::Count);
  static inline const std::vector<Touch> kNoTouches{};
  static inline const std::vector<Vec2> kNoClicks{};
  static inline const Gamepad kNoPad{};
  bool blocked_ = false;
  bool held_[kKeys] = {};
  bool down_[kKeys] = {};
  bool up_[kKeys] = {};
  bool anyDown_ = false;
  Vec2 pointer_{0.0f};
  Vec2 pressedAt_{0.0f};
  bool pointerHeld_ = false;
  bool pointerDown_ = false;
  bool pointerUp_ = false;
  std::vector<Touch> touches_;
  std::vector<Touch> touchStarts_;  // each live touch as it went down
  Gamepad gamepad_;
  unsigned padHeld_ = 0;        // a bit for each PadButton
  unsigned padHeldBefore_ = 0;  // as the frame began
  std::vector<Vec2> clicks_;
};

}  // namespace engine
