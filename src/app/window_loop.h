#pragma once
// Windowed and screenshot runs: the window, its input and the renderer around the world's
// frame loop.
#include <chrono>
#include <memory>
#include <ostream>

#include "app/command_line.h"
#include "platform/engine.h"

namespace app {

class WindowRun {
 public:
  // Null, with the reason on `err`, when no window can be opened. A screenshot run opens it
  // offscreen.
  static std::unique_ptr<WindowRun> Open(const Options& options, engine::World& world,
                                         std::ostream& err);
  ~WindowRun();
  WindowRun(const WindowRun&) = delete;
  WindowRun& operator=(const WindowRun&) = delete;

  // The window's input: add it before anything that reads input, such as the UI's clicks.
  void AddInput(engine::World& world);
  // Add it last, so it draws what every other system left.
  void AddRenderer(engine::World& world);
  // Runs frames until the game quits, the window closes or the run's length is up; then writes
  // the screenshot and prints the stats as asked (with when each scene first showed, counted
  // from `launched`, and for --until-scene when its frame was drawn after process start).
  // Returns the exit code.
  int Run(engine::World& world, std::ostream& out, std::ostream& err,
          std::chrono::steady_clock::time_point launched);

 private:
  struct Parts;
  explicit WindowRun(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace app
