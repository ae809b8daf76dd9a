/*
 * Keeps the state of keys, gamepad, pointer and touches for one frame at a time and answers
 * queries about it. BeginFrame must run before a frame's events are fed in, because it wipes the
 * down and up marks and the clicks those events leave. Held state outlives the frame, so a down or
 * up is a change against it. Pointer releases and ended touches both feed the same click list.
 * While blocked_ is set, key and pad queries answer false, though the state beneath still updates.
 */
#include "platform/input.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {
namespace {

struct KeyNameEntry {
  Key key;
  std::string_view name;
};

// A key's canonical name must stand before its aliases, since KeyName takes the first match. The
// array size must equal the number of entries: a larger one would add empty names that KeyFromName
// matches to an empty string.
constexpr std::array<KeyNameEntry, 72> kKeyNames = {{
    {Key::A, "A"},
    {Key::B, "B"},
    {Key::C, "C"},
    {Key::D, "D"},
    {Key::E, "E"},
    {Key::F, "F"},
    {Key::G, "G"},
    {Key::H, "H"},
    {Key::I, "I"},
    {Key::J, "J"},
    {Key::K, "K"},
    {Key::L, "L"},
    {Key::M, "M"},
    {Key::N, "N"},
    {Key::O, "O"},
    {Key::P, "P"},
    {Key::Q, "Q"},
    {Key::R, "R"},
    {Key::S, "S"},
    {Key::T, "T"},
    {Key::U, "U"},
    {Key::V, "V"},
    {Key::W, "W"},
    {Key::X, "X"},
    {Key::Y, "Y"},
    {Key::Z, "Z"},
    {Key::Num0, "0"},
    {Key::Num1, "1"},
    {Key::Num2, "2"},
    {Key::Num3, "3"},
    {Key::Num4, "4"},
    {Key::Num5, "5"},
    {Key::Num6, "6"},
    {Key::Num7, "7"},
    {Key::Num8, "8"},
    {Key::Num9, "9"},
    {Key::Space, "Space"},
    {Key::Return, "Return"},
    {Key::Escape, "Escape"},
    {Key::Backspace, "Backspace"},
    {Key::Tab, "Tab"},
    {Key::Left, "Left"},
    {Key::Right, "Right"},
    {Key::Up, "Up"},
    {Key::Down, "Down"},
    {Key::LeftShift, "LeftShift"},
    {Key::RightShift, "RightShift"},
    {Key::LeftCtrl, "LeftCtrl"},
    {Key::RightCtrl, "RightCtrl"},
    {Key::LeftAlt, "LeftAlt"},
    {Key::RightAlt, "RightAlt"},
    {Key::F1, "F1"},
    {Key::F2, "F2"},
    {Key::F3, "F3"},
    {Key::F4, "F4"},
    {Key::F5, "F5"},
    {Key::F6, "F6"},
    {Key::F7, "F7"},
    {Key::F8, "F8"},
    {Key::F9, "F9"},
    {Key::F10, "F10"},
    {Key::F11, "F11"},
    {Key::F12, "F12"},
    {Key::Return, "Enter"},
    {Key::Escape, "Esc"},
    {Key::Up, "UpArrow"},
    {Key::Down, "DownArrow"},
    {Key::Left, "LeftArrow"},
    {Key::Right, "RightArrow"},
    {Key::LeftShift, "Shift"},
    {Key::LeftCtrl, "Ctrl"},
    {Key::LeftAlt, "Alt"},
}};

// Folds ASCII letters only, so matching does not depend on the locale.
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

int Index(Key key) {
  return static_cast<int>(key);
}

// The enum value is the bit position, so padHeld_ can hold as many buttons as an unsigned has
// bits.
unsigned Bit(PadButton button) {
  return 1u << static_cast<unsigned>(button);
}

// Whether the stick holds `toward` (the axis value that way) given whether it held it before.
bool StickHolds(float toward, float across, bool before) {
  // A direction already held is tested against its own line, so with a release line below the push
  // line a stick resting near the push line does not flicker.
  const float line = before ? Input::kStickRelease : Input::kStickPush;
  // The tie counts for both axes: an exact diagonal past the line holds two directions at once.
  return toward > line && toward >= std::abs(across);
}

}  // namespace

std::optional<Key> KeyFromName(std::string_view name) {
  for (const auto& e : kKeyNames) {
    if (SameIgnoringCase(e.name, name)) return e.key;
  }
  return std::nullopt;
}

std::string_view KeyName(Key key) {
  for (const auto& e : kKeyNames) {
    if (e.key == key) return e.name;  // the first entry of a key is its canonical name
  }
  return "Unknown";
}

// Blocking hides the key without releasing it: a key still down reads as held again once
// BeginFrame clears blocked_.
bool Input::GetKey(Key key) const {
  return held_[Index(key)] && !blocked_;
}
bool Input::GetKeyDown(Key key) const {
  return down_[Index(key)] && !blocked_;
}
bool Input::GetKeyUp(Key key) const {
  return up_[Index(key)] && !blocked_;
}

bool Input::GetPadButton(PadButton button) const {
  return (padHeld_ & Bit(button)) != 0 && !blocked_;
}

// Compares with the snapshot taken in BeginFrame, so a button pressed and let go between two
// snapshots gives no down, unlike a key.
bool Input::GetPadButtonDown(PadButton button) const {
  return (padHeld_ & Bit(button)) != 0 && (padHeldBefore_ & Bit(button)) == 0 && !blocked_;
}

void Input::SetGamepad(const Gamepad& pad) {
  gamepad_ = pad;
  // Read before padHeld_ is rebuilt below. The bits mix d-pad and stick, so a direction held on
  // the d-pad also puts the stick on its release line.
  const bool was[4] = {(padHeld_ & Bit(PadButton::Up)) != 0, (padHeld_ & Bit(PadButton::Down)) != 0,
                       (padHeld_ & Bit(PadButton::Left)) != 0,
                       (padHeld_ & Bit(PadButton::Right)) != 0};
  const Vec2 s = pad.connected ? pad.leftStick : Vec2(0.0f);
  // The order must follow PadButton, because the index becomes the bit. Up uses -s.y as stick y
  // grows downward.
  const bool held[static_cast<int>(PadButton::Count)] = {
      pad.south,
      pad.east,
      pad.west,
      pad.north,
      pad.start,
      pad.back,
      pad.dpadUp || StickHolds(-s.y, s.x, was[0]),
      pad.dpadDown || StickHolds(s.y, s.x, was[1]),
      pad.dpadLeft || StickHolds(-s.x, s.y, was[2]),
      pad.dpadRight || StickHolds(s.x, s.y, was[3]),
  };
  padHeld_ = 0;
  for (int i = 0; i < static_cast<int>(PadButton::Count); ++i) {
    // A disconnected pad sets no bits, so unplugging releases whatever was held.
    if (pad.connected && held[i]) padHeld_ |= 1u << static_cast<unsigned>(i);
  }
}

void Input::TakeClick(size_t index) {
  // Later clicks move down one place, so a caller looping by index must not step forward after
  // taking one.
  if (index < clicks_.size()) clicks_.erase(clicks_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Input::BeginFrame() {
  for (int i = 0; i < kKeys; ++i) {
    down_[i] = false;
    up_[i] = false;
  }
  anyDown_ = false;
  blocked_ = false;
  padHeldBefore_ = padHeld_;
  pointerDown_ = false;
  pointerUp_ = false;
  clicks_.clear();
  // An ended touch stays readable for the frame it ended in and goes here, at the start of the
  // next.
  std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended; });
  for (auto& t : touches_) t.phase = TouchPhase::Stationary;
}

void Input::PressKey(Key key) {
  if (key == Key::Unknown || key == Key::Count) return;
  // A repeated press of a held key is no new down. A press and release in one frame leaves both
  // down_ and up_ set.
  if (!held_[Index(key)]) {
    down_[Index(key)] = true;
    anyDown_ = true;
  }
  held_[Index(key)] = true;
}

void Input::ReleaseKey(Key key) {
  if (key == Key::Unknown || key == Key::Count) return;
  if (held_[Index(key)]) up_[Index(key)] = true;
  held_[Index(key)] = false;
}

void Input::PointerMove(Vec2 position) {
  pointer_ = position;
}

void Input::PointerPress(Vec2 position) {
  pointer_ = position;
  if (!pointerHeld_) {
    pointerDown_ = true;
    anyDown_ = true;
    pressedAt_ = position;
  }
  pointerHeld_ = true;
}

void Input::PointerRelease(Vec2 position) {
  pointer_ = position;
  if (pointerHeld_) {
    pointerUp_ = true;
    // The click lands where the press began: pressed at (10, 10) and released at (50, 10), it is
    // (10, 10).
    clicks_.push_back(pressedAt_);
  }
  pointerHeld_ = false;
}

void Input::SetTouches(std::vector<Touch> touches) {
  // Starts of touches that are gone without ending are dropped unclicked.
  std::erase_if(touchStarts_, [&touches](const Touch& start) {
    return std::none_of(touches.begin(), touches.end(),
                        [&start](const Touch& t) { return t.id == start.id; });
  });
  for (const auto& t : touches) {
    auto start = std::find_if(touchStarts_.begin(), touchStarts_.end(),
                              [&t](const Touch& s) { return s.id == t.id; });
    if (start == touchStarts_.end()) {
      // Down and up within one frame is a tap: it still went down.
      anyDown_ = true;
      start = touchStarts_.insert(touchStarts_.end(), t);
    }
    if (t.phase == TouchPhase::Ended) {
      // As with the pointer, a tap counts where the finger first landed. Erasing the start lets
      // the same id begin a new touch later.
      clicks_.push_back(start->position);
      touchStarts_.erase(start);
    }
  }
  touches_ = std::move(touches);
}

void Input::Click(Vec2 position) {
  PointerPress(position);
  PointerRelease(position);
}

}  // namespace engine
