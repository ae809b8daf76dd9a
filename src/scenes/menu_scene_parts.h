#pragma once
// What the main menu scene's builders hand from one to the next.
#include <functional>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace game {
class MainMenuScript;
class CarSelectionScript;
}  // namespace game

namespace scenes {

constexpr engine::Color kMenuBackdrop{0.06f, 0.08f, 0.14f, 0.94f};
constexpr engine::Color kMenuCard{0.13f, 0.16f, 0.26f, 0.95f};
constexpr engine::Color kMenuAccent{0.95f, 0.75f, 0.1f, 1};

// Calls `fn` on the component when the button is clicked, while the component lives.
template <class T>
void OnClick(engine::Button& button, T& target, std::function<void(T&)> fn) {
  engine::Ref<T> ref(&target);
  button.AddListener([ref, fn = std::move(fn)] {
    if (auto* t = ref.get()) fn(*t);
  });
}

// The stage the showroom's vehicles stand on, with its camera and viewpoints.
void BuildShowroomStage(engine::World& world, game::CarSelectionScript& showroom);
// The showroom screen; its component is filled by the stage too.
game::CarSelectionScript& BuildShowroomScreen(engine::World& world, engine::GameObject& canvas,
                                              game::MainMenuScript& menu);
// The mode and level selection screen.
engine::GameObject& BuildLevelSelection(engine::World& world, engine::GameObject& canvas);

}  // namespace scenes
