#pragma once
// Small helpers that lay out retained widgets on the 1280 x 720 canvas for scene builders.
#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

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
// A fixed-size place centred on a point of the parent given as fractions of its size.
inline Place At(float ax, float ay, float w, float h, float dx = 0, float dy = 0) {
  return {{ax, ay}, {ax, ay}, {dx, dy}, {w, h}};
}

engine::GameObject& Panel(engine::World& world, engine::GameObject* parent, std::string name,
                          const Place& place, engine::Color color = {0, 0, 0, 0});
engine::Text& Label(engine::World& world, engine::GameObject* parent, std::string name,
                    const Place& place, std::string text, int fontSize = 28);
engine::Button& MakeButton(engine::World& world, engine::GameObject* parent, std::string name,
                           const Place& place, std::string caption);

}  // namespace scenes
