// The floor of a windowed start: opens an SDL window with an OpenGL ES 3.0 context as the game
// does, clears, presents one frame and exits. It prints when that frame was drawn after process
// start, as `curbside --stats --until-scene _MainMenu` does for the menu's first frame
// (scripts/first-frame runs both side by side); it says how much of the game's start is the
// game's own. With --draw the frame also draws one triangle with a shader of its own, and with
// --sound an OpenAL mixer is opened on the default output as the game opens it: the memory any
// 3D program with sound pays on this driver and mixer before it has content of its own
// (scripts/peak-memory --floor measures all three).
//   bare_window [--width W] [--height H] [--offscreen] [--draw] [--sound]
// SDL_VIDEODRIVER chooses the video driver, as it does for the game.
#include <AL/alc.h>
#include <AL/alext.h>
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

constexpr const char* kVertex = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
out vec2 vUv;
void main() {
  vUv = aPosition;
  gl_Position = vec4(aPosition, 0.0, 1.0);
}
)";

constexpr const char* kFragment = R"(#version 300 es
precision highp float;
uniform vec4 uColor;
in vec2 vUv;
out vec4 outColor;
void main() {
  outColor = vec4(uColor.rgb * (0.5 + 0.5 * vUv.x), uColor.a);
}
)";

GLuint Shader(GLenum type, const char* source) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

// One program, one buffer, one triangle: the driver's compiler and rasteriser start for it.
bool DrawTriangle() {
  const GLuint program = glCreateProgram();
  glAttachShader(program, Shader(GL_VERTEX_SHADER, kVertex));
  glAttachShader(program, Shader(GL_FRAGMENT_SHADER, kFragment));
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) return false;
  const float corners[] = {-0.8f, -0.8f, 0.8f, -0.8f, 0.0f, 0.8f};
  GLuint vao = 0, buffer = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glUseProgram(program);
  glUniform4f(glGetUniformLocation(program, "uColor"), 0.9f, 0.6f, 0.1f, 1.0f);
  glEnable(GL_DEPTH_TEST);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point start = Clock::now();
  int width = 1280, height = 720;
  bool offscreen = false, draw = false, sound = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--width") == 0 && i + 1 < argc) {
      width = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--height") == 0 && i + 1 < argc) {
      height = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--offscreen") == 0) {
      offscreen = true;
    } else if (std::strcmp(argv[i], "--draw") == 0) {
      draw = true;
    } else if (std::strcmp(argv[i], "--sound") == 0) {
      sound = true;
    } else {
      std::fprintf(stderr,
                   "usage: bare_window [--width W] [--height H] [--offscreen] [--draw] "
                   "[--sound]\n");
      return 2;
    }
  }
  ALCdevice* mixer = nullptr;
  ALCcontext* mixing = nullptr;
  if (sound) {
    mixer = alcOpenDevice(nullptr);
    // The game's own attributes: no effect sends.
    const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
    mixing = mixer != nullptr ? alcCreateContext(mixer, attributes) : nullptr;
    if (mixing == nullptr) {
      std::fprintf(stderr, "cannot open OpenAL's default output\n");
      return 1;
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
  if (draw && !DrawTriangle()) {
    std::fprintf(stderr, "the triangle's shader did not build\n");
    return 1;
  }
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
  if (mixing != nullptr) alcDestroyContext(mixing);
  if (mixer != nullptr) alcCloseDevice(mixer);
  return 0;
}
