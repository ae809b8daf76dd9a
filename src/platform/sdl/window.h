#pragma once
// The game's window and its OpenGL ES 3.0 context, on SDL2.
//
// Whoever drains SDL's event queue (the input back-end, or PollEvents when there is none) hands
// every event to Handle first: the window takes quit, its own window events and F11 (fullscreen)
// and returns true for those; everything else is left to the caller.
#include <chrono>
#include <deque>
#include <memory>
#include <string>

union SDL_Event;
struct SDL_Window;

namespace engine {

class World;

struct WindowOptions {
  int width = 1280;  // in screen coordinates; the drawable may be larger on high-DPI screens
  int height = 720;
  bool fullscreen = false;
  // SDL's "offscreen" video driver: no display needed, nothing shown.
  bool offscreen = false;
  int samples = 1;  // multisampling of the window's own framebuffer
  int fpsCap = 60;  // 0 for none
  std::string title = "Curbside";
};

class Window {
 public:
  // Null, with the reason in `error`, when no window or context can be made.
  static std::unique_ptr<Window> Open(const WindowOptions& options, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool Handle(const SDL_Event& event, World& world);
  // Drains the event queue through Handle, dropping what it does not take.
  void PollEvents(World& world);
  // Before each frame: the drawable size into AppState and its screen-saver wish onto the system.
  void Sync(World& world);
  // Shows the frame, then waits out the rest of it under the frame cap. Offscreen it first
  // waits for the drawing to finish, so a frame's time includes it; in a window it waits until
  // the driver is at most kFramesInFlight frames behind.
  void Present();
  // A driver that never blocks on a swap (a software one, or SDL's offscreen driver) would
  // otherwise take frames without end and pay for them all at the first read-back.
  static constexpr size_t kFramesInFlight = 2;
  // Waits until every frame presented so far has been drawn.
  void Finish();

  void SetFullscreen(bool fullscreen);
  bool fullscreen() const { return fullscreen_; }
  bool offscreen() const { return options_.offscreen; }
  bool paused() const { return minimized_ || !focused_; }
  int drawableWidth() const { return drawableWidth_; }
  int drawableHeight() const { return drawableHeight_; }

 private:
  explicit Window(const WindowOptions& options) : options_(options) {}
  void UpdateDrawableSize();
  void WaitForFramesInFlight();
  void SetPauseState(bool minimized, bool focused, World& world);

  using Clock = std::chrono::steady_clock;

  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool videoInitialised_ = false;
  bool fullscreen_ = false;
  bool minimized_ = false;
  bool focused_ = true;
  int screenSaverState_ = -1;  // -1 not applied yet, else whether sleeping is blocked
  int drawableWidth_ = 0;
  int drawableHeight_ = 0;
  Clock::time_point nextFrame_{};
  std::deque<void*> frameFences_;  // GLsync of each frame the driver may still be drawing
};

}  // namespace engine
