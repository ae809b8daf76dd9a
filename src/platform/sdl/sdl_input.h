#pragma once
// Input from SDL: keys, the mouse, fingers and the first game controller, fed into the world's
// Input every frame.
#include <functional>
#include <memory>

#include "platform/engine.h"

union SDL_Event;

namespace engine {

// Brings up SDL's event and game-controller parts itself, so it works beside any window or
// none. World::Frame clears the last frame's edges before systems poll, so a press drained
// here is a GetKeyDown for exactly the frame it arrives in.
class SdlInput final : public WorldSystem {
 public:
  SdlInput();
  ~SdlInput() override;
  SdlInput(const SdlInput&) = delete;
  SdlInput& operator=(const SdlInput&) = delete;

  // False, after an error-log line, when SDL could not start; polling then does nothing.
  bool ready() const { return ready_; }

  // Sees every event first (the window's own: resizes, focus, quit); true means it took it.
  std::function<bool(const SDL_Event&)> windowEvents;
  // Stick travel, of full, that counts as centred.
  float stickDeadZone = 0.2f;

  // Drains SDL's queue into the world's Input, then reads the game controller.
  void PollInput(World& world) override;

  // Canvas units of a point in an SDL window's coordinates. Those are the window's own units,
  // which on a high-DPI screen are fewer than its drawable pixels (AppState's screen size).
  static Vec2 WindowToCanvas(const AppState& app, Vec2 point, Vec2 windowSize);

 private:
  struct State;

  void Handle(const SDL_Event& event, World& world);
  Vec2 MouseToCanvas(const AppState& app, unsigned windowId, Vec2 point) const;
  void ReadGamepad(World& world);

  std::unique_ptr<State> state_;
  bool ready_ = false;
};

}  // namespace engine
