/*
 * Opens an SDL window with its GL context, routes window events and paces frames. Open builds
 * everything in stages and leaves the context current on the calling thread, where the swaps,
 * fences and Finish must then run. Events reach Handle one at a time, and minimise and focus
 * changes merge into one paused state that the world hears about only when it flips. Per frame,
 * Sync copies the drawable size into AppState, and Present swaps, bounds the GPU backlog through a
 * queue of fences, then sleeps until a running deadline.
 */
#include "platform/sdl/window.h"

#include <GLES3/gl3.h>
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <string_view>
#include <thread>

#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/sdl/context_attributes.h"

namespace engine {
namespace {

// Keeps the EGL/GLX loaders and the Mesa drivers they opened loaded for good. Drivers do not
// come back cleanly after an unload within one process, and a leak checker would count what an
// unloaded driver still pointed at as lost.
void KeepGlDriversLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const std::string_view path = info->dlpi_name != nullptr ? info->dlpi_name : "";
        const bool gl = path.find("libEGL") != std::string_view::npos ||
                        path.find("libGLX") != std::string_view::npos ||
                        path.find("/dri/") != std::string_view::npos;
        // NOLOAD finds only a library that is already in the process, and NODELETE then pins it.
        // The handle is dropped on purpose, since nothing will ever close it.
        if (gl) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

}  // namespace

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string& error) {
  std::unique_ptr<Window> w(new Window(options));
  if (options.offscreen) {
    // Must precede the video start, which is when SDL picks its driver. Override priority beats an
    // SDL_VIDEODRIVER environment variable; the reset in the other branch undoes an earlier
    // offscreen Open in the same process.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  } else {
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot start SDL video: ") + SDL_GetError();
    return nullptr;
  }
  // From here an early return is enough to clean up: the destructor undoes just the stages that
  // were reached.
  w->videoInitialised_ = true;

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen && !options.offscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // Multisampling is a wish: without it the window is still worth having.
  for (const int samples : {std::max(options.samples, 1), 1}) {
    SetContextAttributes(samples);
    w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
    if (w->window_ != nullptr) w->context_ = SDL_GL_CreateContext(w->window_);
    if (w->context_ != nullptr) break;
    error = SDL_GetError();
    if (w->window_ != nullptr) SDL_DestroyWindow(w->window_);
    w->window_ = nullptr;
    if (samples == 1) break;
  }
  if (w->context_ == nullptr) {
    error = "cannot make an OpenGL ES 3.0 window: " + error;
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->window_, w->context_);
  // Only after the context exists are the drivers loaded and there to be found.
  KeepGlDriversLoaded();
  w->fullscreen_ = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (!options.offscreen && SDL_GL_SetSwapInterval(1) != 0) {
    Log::Info("Window", "no vsync; the frame cap alone paces frames");
  }
  w->UpdateDrawableSize();
  Log::Info("Window", std::string(SDL_GetCurrentVideoDriver()) + ", " +
                          reinterpret_cast<const char*>(glGetString(GL_VERSION)) + " on " +
                          reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + ", " +
                          std::to_string(w->drawableWidth_) + " x " +
                          std::to_string(w->drawableHeight_));
  // Pacing starts now, so the time spent opening does not count as a late first frame.
  w->nextFrame_ = Clock::now();
  return w;
}

Window::~Window() {
  // Fences belong to the context, so they go before it, and the context before its window.
  for (void* fence : frameFences_) glDeleteSync(static_cast<GLsync>(fence));
  if (context_ != nullptr) SDL_GL_DeleteContext(context_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (videoInitialised_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::Handle(const SDL_Event& event, World& world) {
  switch (event.type) {
    case SDL_QUIT:
      world.app().quitRequested = true;
      return true;
    case SDL_APP_WILLENTERBACKGROUND:
      SetPauseState(true, focused_, world);
      return true;
    case SDL_APP_DIDENTERFOREGROUND:
      SetPauseState(false, focused_, world);
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (event.key.keysym.sym != SDLK_F11) return false;
      // Holding F11 sends repeats, which must not toggle again. The release is taken too, so the
      // caller never sees half a key press.
      if (event.type == SDL_KEYDOWN && event.key.repeat == 0) SetFullscreen(!fullscreen_);
      return true;
    case SDL_WINDOWEVENT:
      break;
    default:
      return false;
  }
  switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      world.app().quitRequested = true;
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      SetPauseState(true, focused_, world);
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      SetPauseState(false, focused_, world);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      SetPauseState(minimized_, false, world);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      SetPauseState(minimized_, true, world);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
      UpdateDrawableSize();
      world.app().screenWidth = drawableWidth_;
      world.app().screenHeight = drawableHeight_;
      break;
    default:
      break;
  }
  return true;
}

void Window::PollEvents(World& world) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) Handle(event, world);
}

void Window::Sync(World& world) {
  UpdateDrawableSize();
  AppState& app = world.app();
  app.screenWidth = drawableWidth_;
  app.screenHeight = drawableHeight_;
  const int blocked = app.screenNeverSleeps ? 1 : 0;
  // The initial -1 matches neither 0 nor 1, so the first call applies the wish; later calls reach
  // SDL only on a change.
  if (blocked != screenSaverState_) {
    screenSaverState_ = blocked;
    if (app.screenNeverSleeps) {
      SDL_DisableScreenSaver();
    } else {
      SDL_EnableScreenSaver();
    }
  }
}

void Window::Present() {
  SDL_GL_SwapWindow(window_);
  if (options_.offscreen) {
    glFinish();
  } else {
    WaitForFramesInFlight();
  }
  if (options_.fpsCap <= 0) return;
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / options_.fpsCap));
  // The deadline advances by whole periods, so small delays are made up. At a cap of 50 the period
  // is 20 ms: a frame 10 ms late skips the sleep and keeps the schedule, one 25 ms late restarts
  // it.
  nextFrame_ += period;
  const auto now = Clock::now();
  if (nextFrame_ > now) {
    std::this_thread::sleep_until(nextFrame_);
  } else if (now - nextFrame_ > period) {
    nextFrame_ = now;  // a long frame: start counting again rather than rush to catch up
  }
}

void Window::Finish() {
  glFinish();
  for (void* fence : frameFences_) glDeleteSync(static_cast<GLsync>(fence));
  frameFences_.clear();
}

void Window::WaitForFramesInFlight() {
  if (GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0); fence != nullptr) {
    frameFences_.push_back(fence);
  }
  constexpr GLuint64 kPatience = 1'000'000'000;  // ns: a hung driver does not hang the game
  while (frameFences_.size() > kFramesInFlight) {
    const auto oldest = static_cast<GLsync>(frameFences_.front());
    frameFences_.pop_front();
    // With two frames allowed, the third fence makes this wait for the first. The flush bit
    // submits the fence itself, without which it might never signal. After a timeout the fence is
    // dropped all the same.
    glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, kPatience);
    glDeleteSync(oldest);
  }
}

void Window::SetFullscreen(bool fullscreen) {
  if (fullscreen == fullscreen_ || options_.offscreen) return;
  if (SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    Log::Error("Window", std::string("cannot change fullscreen: ") + SDL_GetError());
    return;
  }
  fullscreen_ = fullscreen;
  UpdateDrawableSize();
}

void Window::UpdateDrawableSize() {
  SDL_GL_GetDrawableSize(window_, &drawableWidth_, &drawableHeight_);
  // A reported size of 0 is kept as 1, so readers may divide by either side.
  drawableWidth_ = std::max(drawableWidth_, 1);
  drawableHeight_ = std::max(drawableHeight_, 1);
}

void Window::SetPauseState(bool minimized, bool focused, World& world) {
  const bool wasPaused = paused();
  minimized_ = minimized;
  focused_ = focused;
  // Minimising may also take the focus: the first event sends the pause, the second changes
  // nothing. Play resumes only once the window is both restored and focused.
  if (paused() != wasPaused) world.SendApplicationPause(paused());
}

}  // namespace engine
