#include "app/window_loop.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gl/gl_renderer.h"
#include "platform/gl/png_file.h"
#include "platform/render.h"
#include "platform/sdl/process_clock.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/window.h"

namespace app {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFixedStep = 1.0 / 60.0;

struct Totals {
  // One showing of a scene: from the frame that first draws it to the last before another.
  struct Shown {
    std::string scene;
    double ms = 0;  // after launch, when its first frame was presented
    int64_t frame = 0;
    int64_t frames = 0;
    double firstFrameMs = 0;       // how long its first frame took
    double longestAfterFirst = 0;  // ms, of the frames after the first
    int64_t longestAfterFirstFrame = -1;
  };
  std::vector<Shown> scenesShown;
  int64_t frames = 0;
  double longestMilliseconds = 0;
  int64_t longestFrame = 0;
  std::string longestScene;
  double frameMilliseconds = 0;
  double renderMilliseconds = 0;
  double drawCalls = 0;
  double triangles = 0;
  // The frame --until-scene ended on, presented and finished: after process start, and on the
  // boot clock for a runner that timed its own start of the process.
  std::string endScene;
  std::optional<double> endMsAfterStart;
  double endBootSeconds = 0;

  bool IsNew(const std::string& scene) const {
    return scenesShown.empty() || scenesShown.back().scene != scene;
  }
  void Stamp(const std::string& scene, double msAfterLaunch) {
    if (IsNew(scene)) scenesShown.push_back({scene, msAfterLaunch, frames});
  }
  void Add(double frameMs, const engine::RenderStats& s, const std::string& scene) {
    if (frames == 0 || frameMs > longestMilliseconds) {
      longestMilliseconds = frameMs;
      longestFrame = frames;
      longestScene = scene;
    }
    Shown& shown = scenesShown.back();
    if (shown.frames == 0) shown.firstFrameMs = frameMs;
    if (shown.frames > 0 && frameMs > shown.longestAfterFirst) {
      shown.longestAfterFirst = frameMs;
      shown.longestAfterFirstFrame = frames;
    }
    shown.frames++;
    frames++;
    frameMilliseconds += frameMs;
    renderMilliseconds += s.cpuMilliseconds;
    drawCalls += s.drawCalls;
    triangles += s.triangles;
  }
  void Print(std::ostream& out) const {
    const double n = frames > 0 ? static_cast<double>(frames) : 1;
    char line[256];
    std::snprintf(line, sizeof(line),
                  "frames: %lld\nmean frame time: %.2f ms (renderer %.2f ms)\n"
                  "mean draw calls: %.1f\nmean triangles per frame: %.0f\n",
                  static_cast<long long>(frames), frameMilliseconds / n, renderMilliseconds / n,
                  drawCalls / n, triangles / n);
    out << line;
    if (frames > 0) {
      std::snprintf(line, sizeof(line), "longest frame: %.1f ms (frame %lld, %s)\n",
                    longestMilliseconds, static_cast<long long>(longestFrame),
                    longestScene.c_str());
      out << line;
    }
    for (const Shown& s : scenesShown) {
      std::snprintf(line, sizeof(line), "first frame of %s: %.0f ms after launch (frame %lld)\n",
                    s.scene.c_str(), s.ms, static_cast<long long>(s.frame));
      out << line;
    }
    for (const Shown& s : scenesShown) {
      if (s.longestAfterFirstFrame < 0) {
        std::snprintf(line, sizeof(line), "longest frame of %s after its first: none\n",
                      s.scene.c_str());
      } else {
        std::snprintf(
            line, sizeof(line), "longest frame of %s after its first: %.1f ms (frame %lld)\n",
            s.scene.c_str(), s.longestAfterFirst, static_cast<long long>(s.longestAfterFirstFrame));
      }
      out << line;
    }
    for (const Shown& s : scenesShown) {
      std::snprintf(line, sizeof(line), "first frame of %s took %.1f ms\n", s.scene.c_str(),
                    s.firstFrameMs);
      out << line;
    }
    if (!endScene.empty()) {
      std::snprintf(line, sizeof(line),
                    "first drawn frame of %s: %.1f ms after process start (boot clock %.6f s)\n",
                    endScene.c_str(), endMsAfterStart.value_or(-1), endBootSeconds);
      out << line;
    }
  }
};

}  // namespace

struct WindowRun::Parts {
  Options options;
  // Declared before what draws into it: the context must outlive the renderer.
  std::unique_ptr<engine::Window> window;
  std::unique_ptr<engine::SdlInput> input;
  engine::gl::GlRenderer renderer;
};

WindowRun::WindowRun(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

WindowRun::~WindowRun() = default;

std::unique_ptr<WindowRun> WindowRun::Open(const Options& o, engine::World& world,
                                           std::ostream& err) {
  auto parts = std::make_unique<Parts>();
  parts->options = o;
  engine::WindowOptions w;
  w.width = o.width;
  w.height = o.height;
  w.fullscreen = o.fullscreen;
  w.offscreen = o.screenshot.has_value();
  w.fpsCap = w.offscreen ? 0 : o.fps;
  // The 3D view smooths its edges in a multisampled target of its own and the canvas smooths
  // its shapes itself: samples in the window's framebuffer would only cost memory.
  w.samples = 1;
  std::string error;
  parts->window = engine::Window::Open(w, error);
  if (!parts->window) {
    err << error << "\n"
        << (o.screenshot ? "no screenshot taken\n" : "--headless runs without a window\n");
    return nullptr;
  }
  if (!parts->renderer.Init()) {
    err << "the renderer did not start (see the log)\n";
    return nullptr;
  }
  // Addresses go to the browser only from a window someone is looking at.
  world.app().headless = w.offscreen;
  parts->window->Sync(world);
  return std::unique_ptr<WindowRun>(new WindowRun(std::move(parts)));
}

void WindowRun::AddInput(engine::World& world) {
  // A screenshot run takes no live input: it is the same picture on every machine.
  if (parts_->options.screenshot) return;
  parts_->input = std::make_unique<engine::SdlInput>();
  if (!parts_->input->ready()) {
    parts_->input.reset();
    return;
  }
  engine::Window* window = parts_->window.get();
  parts_->input->windowEvents = [window, &world](const SDL_Event& e) {
    return window->Handle(e, world);
  };
  world.AddSystem(parts_->input.get());
}

void WindowRun::AddRenderer(engine::World& world) {
  world.AddSystem(&parts_->renderer);
}

int WindowRun::Run(engine::World& world, std::ostream& out, std::ostream& err,
                   Clock::time_point launched) {
  const Options& o = parts_->options;
  if (o.untilScene && !world.scenes().Has(*o.untilScene)) {
    err << "--until-scene: no scene named '" << *o.untilScene << "'\n";
    return 2;
  }
  engine::Window& window = *parts_->window;
  const bool screenshot = o.screenshot.has_value();
  std::optional<int64_t> frameLimit = o.frames;
  if (!frameLimit && o.seconds && screenshot) frameLimit = std::llround(*o.seconds / kFixedStep);
  if (!frameLimit && screenshot) frameLimit = kScreenshotFrames;
  if (screenshot) frameLimit = std::max<int64_t>(*frameLimit, 1);
  const double secondsLimit =
      !screenshot && o.seconds ? *o.seconds : std::numeric_limits<double>::infinity();

  engine::gl::RgbaImage picture;
  bool captured = false;
  Totals totals;
  const Clock::time_point start = Clock::now();
  Clock::time_point last = start;
  for (int64_t i = 0; !world.app().quitRequested; ++i) {
    if (frameLimit && i >= *frameLimit) break;
    const Clock::time_point frameStart = Clock::now();
    if (std::chrono::duration<double>(frameStart - start).count() >= secondsLimit) break;
    if (!parts_->input) window.PollEvents(world);
    window.Sync(world);
    // Real time between frames in a window (World::Frame limits it); fixed steps offscreen, so
    // a screenshot comes out the same on every run.
    const double dt = screenshot || i == 0
                          ? kFixedStep
                          : std::chrono::duration<double>(frameStart - last).count();
    last = frameStart;
    // What this frame draws: a scene that takes over at the end of the frame shows from the next.
    const std::string drawn = world.activeSceneName();
    world.Frame(dt);
    const bool untilReached = o.untilScene && drawn == *o.untilScene && totals.IsNew(drawn);
    const bool lastFrame =
        (frameLimit && i + 1 >= *frameLimit) || world.app().quitRequested || untilReached;
    if (screenshot && lastFrame) {
      captured = parts_->renderer.ReadPixels(picture.width, picture.height, picture.pixels);
    }
    window.Present();
    // The frame that ends the run is timed to when it is really drawn, not merely handed over.
    if (untilReached) {
      window.Finish();
      totals.endScene = drawn;
      totals.endBootSeconds = engine::BootClockSeconds();
      totals.endMsAfterStart = engine::MillisecondsSinceProcessStart();
    }
    const Clock::time_point presented = Clock::now();
    totals.Stamp(drawn, std::chrono::duration<double, std::milli>(presented - launched).count());
    totals.Add(std::chrono::duration<double, std::milli>(presented - frameStart).count(),
               parts_->renderer.lastFrame(), drawn);
    if (untilReached) break;
  }

  if (o.stats) totals.Print(out);
  if (!screenshot) return 0;
  if (!captured) {
    err << "nothing was drawn, so no screenshot was written to " << *o.screenshot << "\n";
    return 1;
  }
  std::string error;
  if (!engine::gl::WritePng(*o.screenshot, picture, error)) {
    err << "screenshot not written: " << error << "\n";
    return 1;
  }
  engine::Log::Info("App", "screenshot of " + std::to_string(picture.width) + " x " +
                               std::to_string(picture.height) + " written to " + *o.screenshot);
  return 0;
}

}  // namespace app
