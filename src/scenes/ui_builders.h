#pragma once
// Small helpers that lay out retained widgets on the 1280 x 720 canvas for scene builders.
#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace game {
class PolicyPanel;
}

namespace scenes {

struct Place {
  engine::Vec2 anchorMin{0.5f, 0.5f};
  engine::Vec2 anchorMax{0.5f, 0.5f};
  engine::Vec2 position{0.0f};
  engine::Vec2 size{100.0f, 100.0f};
};

// A place that fills its parent.
inline Place Fill() {
  return {{0, 0}, {1, 1}, {0, 0}, {0, 0}};
}
// A place that fills its parent but for the given margins.
inline Place Inset(float left, float top, float right, float bottom) {
  return {{0, 0},
          {1, 1},
          {(left - right) * 0.5f, (top - bottom) * 0.5f},
          {-(left + right), -(top + bottom)}};
}
// A fixed-size place centred on a point of the parent given as fractions of its size.
inline Place At(float ax, float ay, float w, float h, float dx = 0, float dy = 0) {
  return {{ax, ay}, {ax, ay}, {dx, dy}, {w, h}};
}

// The game's colours. White text on the blue, green and red faces reads at 4.5:1 or better.
namespace palette {
inline constexpr engine::Color kAmber{1.0f, 0.76f, 0.12f, 1};
inline constexpr engine::Color kBlue{0.15f, 0.38f, 0.85f, 1};
inline constexpr engine::Color kGreen{0.12f, 0.52f, 0.22f, 1};
inline constexpr engine::Color kRed{0.78f, 0.2f, 0.16f, 1};
inline constexpr engine::Color kPurple{0.52f, 0.36f, 0.9f, 1};
inline constexpr engine::Color kGold{1.0f, 0.8f, 0.16f, 1};
inline constexpr engine::Color kInk{0.13f, 0.14f, 0.2f, 1};      // text on light cards
inline constexpr engine::Color kCard{0.98f, 0.97f, 0.94f, 1};    // dialogs and screens
inline constexpr engine::Color kHud{0.05f, 0.07f, 0.12f, 0.7f};  // panels over the road
inline constexpr engine::Color kShade{0, 0, 0, 0.55f};           // text outlines
inline constexpr engine::Color kWhite{1, 1, 1, 1};
}  // namespace palette

// How a button looks: a raised face in a colour, or a round control over the road.
enum class ButtonStyle {
  Primary,    // amber, dark caption
  Secondary,  // blue
  Positive,   // green
  Danger,     // red
  Hud,        // dark see-through disc
  Control,    // light see-through disc, for thumbs on the driving controls
};

engine::GameObject& Panel(engine::World& world, engine::GameObject* parent, std::string name,
                          const Place& place, engine::Color color = {0, 0, 0, 0});
engine::Text& Label(engine::World& world, engine::GameObject* parent, std::string name,
                    const Place& place, std::string text, int fontSize = 28);
// One of Image's sprites in `color`.
engine::Image& Icon(engine::World& world, engine::GameObject* parent, std::string name,
                    const Place& place, std::string sprite, engine::Color color = palette::kWhite);
// A button with its caption as first child, sized to the button.
engine::Button& MakeButton(engine::World& world, engine::GameObject* parent, std::string name,
                           const Place& place, std::string caption,
                           ButtonStyle style = ButtonStyle::Primary);

// The privacy policy that ships with the game, in a scrolling panel over all of `canvas`,
// hidden until opened (startup_scenes.cpp; the consent screen and the menu both have one).
game::PolicyPanel& BuildPolicyPanel(engine::World& world, engine::GameObject& canvas);

}  // namespace scenes
