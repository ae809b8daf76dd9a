// The floor of a windowed start: opens an SDL window with an OpenGL ES 3.0 context as the game
// does, clears, presents one frame and exits. It prints when that frame was drawn after process
// start, as `curbside --stats --until-scene _MainMenu` does for the menu's first frame
// (scripts/first-frame runs both side by side); it says how much of the game's start is the
// game's own.
//   bare_window [--width W] [--height H] [--offscreen]
// SDL_VIDEODRIVER chooses the video driver, as it does for the game.
#include <GLES3/gl3.h>
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/context_attributes.h"
#include "platform/sdl/process_clock.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point start = Clock::now();
  int width = 1280, height = 720;
  bool offscreen = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--width") == 0 && i + 1 < argc) {
      width = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--height") == 0 && i + 1 < argc) {
      height = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--offscreen") == 0) {
      offscreen = true;
    } else {
      std::fprintf(stderr, "usage: bare_window [--width W] [--height H] [--offscreen]\n");
      return 2;
    }
  }
  if (offscreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "cannot start SDL video: %s\n", SDL_GetError());
    return 1;
  }
  engine::SetContextAttributes(1);  // the game starts single-sampled
  SDL_Window* window =
      SDL_CreateWindow("bare window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                       SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
  if (context == nullptr) {
    std::fprintf(stderr, "cannot make an OpenGL ES 3.0 window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_MakeCurrent(window, context);
  if (!offscreen) SDL_GL_SetSwapInterval(1);
  glViewport(0, 0, width, height);
  glClearColor(0.05f, 0.07f, 0.12f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SDL_GL_SwapWindow(window);
  // As the game waits offscreen: the frame counts once it is really drawn.
  glFinish();
  const double boot = engine::BootClockSeconds();
  const double ms = engine::MillisecondsSinceProcessStart().value_or(-1);
  const double afterMain = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf(
      "first drawn frame: %.1f ms after process start (boot clock %.6f s), %.1f ms after "
      "main\n",
      ms, boot, afterMain);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return 0;
}
