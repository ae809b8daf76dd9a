#pragma once
// Retained UI widgets on a canvas laid out for 1280 x 720 (origin top left, y down).
// They work with no renderer: a test or an input script clicks them by position or name.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace engine {

struct DecodedImage;  // platform/app.h

struct Rect {
  Vec2 min{0.0f};
  Vec2 max{0.0f};
  bool Contains(Vec2 p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
  }
  Vec2 size() const { return max - min; }
  Vec2 center() const { return (min + max) * 0.5f; }
};

// How the canvas meets a window: laid out for 1280 x 720 and scaled evenly until it fills the
// window's shorter side; along the longer side it grows, so widgets anchored to an edge stay
// at that edge on any shape of screen.
struct CanvasFit {
  float scale = 1;                                             // window pixels per unit
  Vec2 canvasSize{Input::kCanvasWidth, Input::kCanvasHeight};  // in canvas units
  static CanvasFit For(int windowWidth, int windowHeight);
  Vec2 ToCanvas(Vec2 windowPixels) const { return windowPixels / scale; }
  Vec2 ToWindow(Vec2 canvasPoint) const { return canvasPoint * scale; }
};

// Placement inside the parent's rectangle (the canvas for a root).
class RectTransform final : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0.0f};
  Vec2 sizeDelta{100.0f, 100.0f};

  // The rectangle on the 1280 x 720 canvas.
  Rect CanvasRect() const;
};

// The canvas rectangle of any object: its RectTransform's, else its parent's, else the canvas.
Rect CanvasRectOf(const GameObject& object);

// A label drawn inside its rect: wrapped at the rect's width, centred vertically, and made
// smaller (to 60 %) when it would not fit otherwise.
class Text final : public Component {
 public:
  enum class Align { Left, Center, Right };
  const std::string& text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  int fontSize = 28;  // canvas units
  Color color{};
  Align alignment = Align::Center;
  Color outline{0, 0, 0, 0};  // a rim around each letter; clear for none

 private:
  std::string text_;
};

// A shape in its colour filling its rect. `sprite` picks the shape:
//   ""            rounded rectangle; corners on the canvas edge stay square
//   "rect"        plain rectangle
//   "round"       pill: ends rounded by half the shorter side
//   "card"        large-radius rounded rectangle with a soft drop shadow
//   "button"      rounded rectangle with a darker lip below and a light top
//   "gauge"       dark track, the fill in the colour, a light rim
//   "circle"      ellipse filling the rect
//   "ring"        outline of that ellipse
//   "disc"        ellipse with a lighter rim, as round touch controls are
// and icons centred in the largest square of the rect:
//   "arrow-left", "arrow-right", "arrow-up", "arrow-down"   solid triangles
//   "pause", "coin", "star", "clock", "bolt", "pedal", "check", "cross", "phone"
// An unknown name draws the rounded rectangle. fillAmount cuts the rectangle shapes from the
// left (a gauge); icons ignore it.
class Image final : public Component {
 public:
  Color color{};
  std::string sprite;
  float rotation = 0;  // degrees clockwise about the rect's centre; drawing only
  // Pixels from outside the game (a downloaded icon), drawn scaled into the rect with slightly
  // rounded corners and tinted by the colour, in place of the sprite's shape; null for none.
  std::shared_ptr<const DecodedImage> picture;
  float fillAmount() const { return fillAmount_; }
  void SetFillAmount(float amount);  // limited to 0..1
  // Fades the colour's alpha to `alpha` over `duration` seconds (scaled unless ignoreTimeScale).
  void CrossFadeAlpha(float alpha, double duration, bool ignoreTimeScale);

 protected:
  void Update() override;

 private:
  float fillAmount_ = 1;
  float fadeFrom_ = 1, fadeTo_ = 1;
  double fadeDuration_ = 0, fadeElapsed_ = 0;
  bool fading_ = false, fadeUnscaled_ = false;
};

// Everything drawn on its object and under it looks darker while held and greyed while not
// interactable. In a row of options the object tagged "Chosen" is the one in force: drawn lit
// and ringed even while not interactable; the others, tagged "Choice", are drawn quieter.
class Button final : public Component {
 public:
  bool interactable = true;
  void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
  void RemoveAllListeners() { listeners_.clear(); }
  // Something hears its clicks; a bare blocker that only swallows them has nothing.
  bool listened() const { return !listeners_.empty(); }
  // A click as a player makes it: ignored unless the button is live and interactable.
  // Returns whether the click was taken.
  bool Click();
  // A pointer or touch holds it now, as UiEvents last saw.
  bool pressedLook() const { return pressedLook_; }
  // The keyboard and pad focus may stop on it. Off for a button the pad has a key of its own
  // for, so that the focus never rests where a driving thumb would press it by habit.
  bool focusable = true;
  // The keyboard or pad focus is on it and shown, as the FocusNavigator last saw.
  bool focusedLook() const { return focusedLook_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class UiEvents;
  friend class ButtonIndex;
  friend class FocusNavigator;
  std::vector<std::function<void()>> listeners_;
  bool pressedLook_ = false;
  bool focusedLook_ = false;
  uint64_t firstLive_ = 0;  // its turn in ButtonIndex, from the first time it went live
};

// The live buttons of a world (World::buttons()), oldest first: what clicks and input scripts
// look through, rather than every object. Buttons enter it as they go live and leave it as
// they stop.
class ButtonIndex {
 public:
  const std::vector<Button*>& live() const { return live_; }
  // Those on objects named `name`, oldest first.
  std::vector<Button*> Named(std::string_view name) const;

 private:
  friend class Button;
  void Add(Button& button);
  void Remove(Button& button);

  std::vector<Button*> live_;  // by Button::firstLive_
  uint64_t turns_ = 0;
};

// Drawn as a track across its rect, filled up to the value, with a knob at the value.
class Slider final : public Component {
 public:
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  Color fillColor{0.25f, 0.8f, 0.35f, 1};
  Color knobColor{1, 1, 1, 1};  // clear for none
  float value() const { return value_; }
  void SetValue(float v);  // limited to the range, rounded when wholeNumbers
  void AddListener(std::function<void(float)> listener) {
    listeners_.push_back(std::move(listener));
  }

 private:
  float value_ = 0;
  std::vector<std::function<void(float)>> listeners_;
};

// A focus for players on a keyboard or a pad. The arrow keys, Tab (Shift+Tab goes back), the
// d-pad and the stick move it between the buttons it can reach, in reading order: Left and
// Right, Tab and Shift+Tab step through that order, Up and Down go to the row above or below.
// Return or the pad's south button presses the focused button. A held direction repeats.
//
// It stays hidden until a key or the pad is used and hides again at the next click or touch,
// so a touch player never sees it. It reads nothing while on-screen driving controls are up
// and uncovered (the arrows and the pad drive then), nor while an advert covers the screen.
// The first press after it appears only shows where it is.
class FocusNavigator {
 public:
  static constexpr double kRepeatDelay = 0.4;   // unscaled seconds a direction is held first
  static constexpr double kRepeatEvery = 0.12;  // then one step this often
  // An image at least this opaque, drawn over a button's whole rect, hides the button from it.
  static constexpr float kCovering = 0.5f;

  // The buttons the focus can reach now, in reading order: live, interactable, focusable and
  // listened to, centred on the canvas, not a driving control, and not under a covering
  // image drawn after them, which is how a dialog over a screen takes the focus for itself.
  static std::vector<Button*> Reachable(World& world);

  // Reads this frame's keys and pad. Called more than once in a frame, it acts only on the
  // presses that came in since.
  void Poll(World& world);
  // The button with the focus shown on it, or null.
  Button* focused() const;

 private:
  void Show(Button* button);
  // Keeps the focus on a reachable button: where it was before a screen or dialog came over
  // it, when that is reachable again, else the first in reading order.
  void Settle(const std::vector<Button*>& reachable);

  bool keyed_ = false;     // a key or the pad was used after the last click or touch
  bool shown_ = false;     // the focus was drawn at the end of the last frame's poll
  bool wasShown_ = false;  // shown_ as this frame began
  uint64_t frame_ = 0;
  unsigned seen_ = 0;                // this frame's presses already acted on
  Ref<Button> focus_;                // where it stands, drawn or not
  Ref<Button> look_;                 // the button whose focusedLook_ is set
  std::vector<Ref<Button>> behind_;  // left for a screen or dialog above, latest last
  unsigned repeatSource_ = 0;        // the held press that repeats
  double heldFor_ = 0;
};

// Routes this frame's clicks to the topmost live, interactable button under the point.
// Add it after the input back-ends so their clicks are in by the time it polls. Polling again
// in the same frame routes only the clicks that came in since, so a back-end may poll it
// itself right after feeding a click.
//
// It also follows holds: a button is held while a touch or the held mouse pointer is on it
// (topmost there, as for clicks). A DriveControl on a held button is pressed when the hold
// begins and released when it ends, on those edges only, so the keyboard may work the same
// control between them. Several touches hold several controls at once.
//
// Last it lets its FocusNavigator read the keys and the pad.
class UiEvents final : public WorldSystem {
 public:
  void PollInput(World& world) override;
  // The button a click at `point` would hit, or null.
  static Button* HitTest(World& world, Vec2 point);
  const FocusNavigator& focus() const { return focus_; }

 private:
  void FollowHolds(World& world);

  uint64_t frame_ = 0;
  size_t routed_ = 0;              // clicks of frame_ already routed
  std::vector<Ref<Button>> held_;  // buttons under a pointer or touch at the last poll
  FocusNavigator focus_;
};

}  // namespace engine
