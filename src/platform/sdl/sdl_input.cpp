/*
 * Turns SDL's event queue into the world's keyboard, pointer, touch and gamepad input. Each poll
 * first ages the fingers kept from the last one, then drains the queue, offering an event to the
 * windowEvents hook before handling it here. Keys and the mouse go straight to the world's Input
 * as they are read. Fingers and controllers are tracked in State instead, and are passed on as a
 * whole touch list and one gamepad reading after the queue is empty. Positions are converted to
 * canvas coordinates on the way.
 */
#include "platform/sdl/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace engine {
namespace {

constexpr const char* kLog = "Input";
// One mask serves both start and stop, because SDL counts the users of each subsystem and the two
// calls must match.
constexpr Uint32 kSubsystems = SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER;

// Maps by physical key position, not by the letter the layout prints there. The three ranges are
// mapped by offset, so Key must list A to Z, Num1 to Num9 and F1 to F12 unbroken and in SDL's
// order: SDL_SCANCODE_C is two past A and gives Key::A + 2. Keys without a mapping come back as
// Unknown, which the caller passes on like any other key.
Key KeyOf(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
    return static_cast<Key>(static_cast<int>(Key::A) + (code - SDL_SCANCODE_A));
  }
  // SDL numbers the digit row 1 to 9, then 0.
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
    return static_cast<Key>(static_cast<int>(Key::Num1) + (code - SDL_SCANCODE_1));
  }
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
    return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDL_SCANCODE_F1));
  }
  switch (code) {
    case SDL_SCANCODE_0:
      return Key::Num0;
    case SDL_SCANCODE_SPACE:
      return Key::Space;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return Key::Return;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_AC_BACK:  // Android's back button
      return Key::Escape;
    case SDL_SCANCODE_BACKSPACE:
      return Key::Backspace;
    case SDL_SCANCODE_TAB:
      return Key::Tab;
    case SDL_SCANCODE_LEFT:
      return Key::Left;
    case SDL_SCANCODE_RIGHT:
      return Key::Right;
    case SDL_SCANCODE_UP:
      return Key::Up;
    case SDL_SCANCODE_DOWN:
      return Key::Down;
    case SDL_SCANCODE_LSHIFT:
      return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT:
      return Key::RightShift;
    case SDL_SCANCODE_LCTRL:
      return Key::LeftCtrl;
    case SDL_SCANCODE_RCTRL:
      return Key::RightCtrl;
    case SDL_SCANCODE_LALT:
      return Key::LeftAlt;
    case SDL_SCANCODE_RALT:
      return Key::RightAlt;
    default:
      return Key::Unknown;
  }
}

// The range is lopsided: -32768 / 32767 falls just below -1, so the clamp brings it back.
float AxisUnit(Sint16 value) {
  return std::clamp(static_cast<float>(value) / 32767.0f, -1.0f, 1.0f);
}

// Inside the dead zone the stick is centred; beyond it travel starts again from nothing, so
// a small push past the edge is a small value rather than a jump.
Vec2 WithDeadZone(Vec2 stick, float deadZone) {
  const float length = glm::length(stick);
  // Leaving here also avoids dividing by zero below, for a centred stick with no dead zone and for
  // a dead zone of 1.
  if (length <= deadZone || deadZone >= 1) return Vec2(0.0f);
  // With a dead zone of 0.2, a push of 0.6 becomes (0.6 - 0.2) / 0.8 = 0.5 in the same direction.
  // A diagonal push can be longer than 1 and is held to 1.
  const float scaled = std::min((length - deadZone) / (1 - deadZone), 1.0f);
  return stick * (scaled / length);
}

}  // namespace

struct SdlInput::State {
  // A finger is known by its device and finger id together, as the finger id alone is not enough
  // with two touch devices.
  struct Finger {
    SDL_TouchID device;
    SDL_FingerID finger;
    Touch touch;
  };
  std::vector<Finger> fingers;
  // Counts up for each new touch and is not reset, so a finger put down again gets a new id.
  int nextTouchId = 1;
  std::vector<SDL_GameController*> controllers;  // in the order they came
};

// On failure ready_ stays unset, which makes PollInput do nothing and keeps the destructor from
// stopping subsystems that never started.
SdlInput::SdlInput() : state_(std::make_unique<State>()) {
  if (SDL_InitSubSystem(kSubsystems) != 0) {
    Log::Error(kLog, std::string("SDL input could not start: ") + SDL_GetError());
    return;
  }
  ready_ = true;
}

SdlInput::~SdlInput() {
  // Controllers are closed while their subsystem is still running.
  for (auto* c : state_->controllers) SDL_GameControllerClose(c);
  if (ready_) SDL_QuitSubSystem(kSubsystems);
}

Vec2 SdlInput::WindowToCanvas(const AppState& app, Vec2 point, Vec2 windowSize) {
  const Vec2 drawable(static_cast<float>(app.screenWidth), static_cast<float>(app.screenHeight));
  // Mouse positions come in window units, which differ from pixels on a high-density screen: in an
  // 800 x 600 window with a 1600 x 1200 drawable, (100, 50) becomes (200, 100). If either size is
  // unknown or zero the point is used unscaled, which avoids a division by zero.
  const Vec2 pixels = windowSize.x > 0 && windowSize.y > 0 && drawable.x > 0 && drawable.y > 0
                          ? point * (drawable / windowSize)
                          : point;
  return CanvasFit::For(app.screenWidth, app.screenHeight).ToCanvas(pixels);
}

Vec2 SdlInput::MouseToCanvas(const AppState& app, unsigned windowId, Vec2 point) const {
  // Stays zero when the window is gone, and WindowToCanvas then skips the scaling.
  Vec2 size(0.0f);
  if (SDL_Window* window = SDL_GetWindowFromID(windowId)) {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    size = Vec2(static_cast<float>(w), static_cast<float>(h));
  }
  return WindowToCanvas(app, point, size);
}

void SdlInput::PollInput(World& world) {
  if (!ready_) return;
  // Last frame's ended fingers are gone; the rest stand still until an event moves them.
  auto& fingers = state_->fingers;
  std::erase_if(fingers, [](const State::Finger& f) { return f.touch.phase == TouchPhase::Ended; });
  for (auto& f : fingers) f.touch.phase = TouchPhase::Stationary;
  const size_t fingersBefore = fingers.size();

  SDL_Event event;
  bool touched = false;
  while (SDL_PollEvent(&event) != 0) {
    // An event the hook answers true to is used up and never reaches the input handling.
    if (windowEvents && windowEvents(event)) continue;
    touched = touched || event.type == SDL_FINGERDOWN || event.type == SDL_FINGERUP ||
              event.type == SDL_FINGERMOTION;
    Handle(event, world);
  }
  // Held fingers are sent even on a frame without touch events, so the world sees them turn
  // Stationary.
  if (touched || fingersBefore > 0) {
    std::vector<Touch> touches;
    for (const auto& f : fingers) touches.push_back(f.touch);
    world.input().SetTouches(std::move(touches));
  }
  // Comes after the queue is drained, so a controller added or removed this frame already counts.
  ReadGamepad(world);
}

void SdlInput::Handle(const SDL_Event& event, World& world) {
  Input& input = world.input();
  const AppState& app = world.app();
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Auto-repeat of a held key is dropped, so one press reaches the input once.
      if (event.key.repeat != 0) return;
      const Key key = KeyOf(event.key.keysym.scancode);
      if (event.type == SDL_KEYDOWN) {
        input.PressKey(key);
      } else {
        input.ReleaseKey(key);
      }
      return;
    }
    case SDL_MOUSEMOTION:
      // Fingers come in as fingers; SDL's mouse copies of them would press twice.
      if (event.motion.which == SDL_TOUCH_MOUSEID) return;
      input.PointerMove(MouseToCanvas(
          app, event.motion.windowID,
          Vec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y))));
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) {
        return;
      }
      const Vec2 at = MouseToCanvas(
          app, event.button.windowID,
          Vec2(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        input.PointerPress(at);
      } else {
        input.PointerRelease(at);
      }
      return;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const auto& t = event.tfinger;
      if (t.touchId == SDL_MOUSE_TOUCHID) return;  // the mouse dressed up as a finger
      // Finger positions are shares of the window, so they land on drawable pixels directly.
      const Vec2 at = CanvasFit::For(app.screenWidth, app.screenHeight)
                          .ToCanvas(Vec2(t.x * static_cast<float>(app.screenWidth),
                                         t.y * static_cast<float>(app.screenHeight)));
      auto& fingers = state_->fingers;
      // A lifted finger stays in the list as Ended until the next poll. Skipping it lets the same
      // id, put down again within this poll, start a touch of its own.
      auto it = std::find_if(fingers.begin(), fingers.end(), [&t](const State::Finger& f) {
        return f.device == t.touchId && f.finger == t.fingerId &&
               f.touch.phase != TouchPhase::Ended;
      });
      if (event.type == SDL_FINGERDOWN) {
        if (it != fingers.end()) return;  // already down: SDL repeats nothing, but be safe
        fingers.push_back({t.touchId, t.fingerId, Touch{state_->nextTouchId++, at}});
        return;
      }
      if (it == fingers.end()) return;  // went down before we were listening
      it->touch.position = at;
      if (event.type == SDL_FINGERUP) {
        it->touch.phase = TouchPhase::Ended;
      } else if (it->touch.phase != TouchPhase::Began) {
        it->touch.phase = TouchPhase::Moved;
      }
      return;
    }
    case SDL_CONTROLLERDEVICEADDED: {
      const int index = event.cdevice.which;
      // The added event carries a device index, which can shift as devices come and go, while the
      // removed event carries the lasting instance id. Comparing instance ids keeps a controller
      // that is announced twice from being opened twice.
      const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
      auto& list = state_->controllers;
      const bool open = std::any_of(list.begin(), list.end(), [id](SDL_GameController* c) {
        return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id;
      });
      if (open) return;
      if (SDL_GameController* c = SDL_GameControllerOpen(index)) {
        list.push_back(c);
        const char* name = SDL_GameControllerName(c);
        Log::Info(kLog, std::string("game controller connected: ") + (name ? name : "unnamed"));
      } else {
        Log::Error(kLog, std::string("game controller could not open: ") + SDL_GetError());
      }
      return;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto& list = state_->controllers;
      const SDL_JoystickID id = event.cdevice.which;
      // The id is read before the close, since the handle is invalid afterwards. An id that was
      // never opened matches nothing.
      std::erase_if(list, [id](SDL_GameController* c) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) != id) return false;
        SDL_GameControllerClose(c);
        Log::Info(kLog, "game controller disconnected");
        return true;
      });
      return;
    }
    default:
      return;
  }
}

void SdlInput::ReadGamepad(World& world) {
  // With no controller this default reading is still sent, replacing the last one so that no
  // button stays held after an unplug.
  Gamepad pad;
  if (!state_->controllers.empty()) {
    // The controller connected longest is the one read; when it goes, the next in the list takes
    // over.
    SDL_GameController* c = state_->controllers.front();
    auto axis = [c](SDL_GameControllerAxis a) { return AxisUnit(SDL_GameControllerGetAxis(c, a)); };
    auto button = [c](SDL_GameControllerButton b) {
      return SDL_GameControllerGetButton(c, b) != 0;
    };
    pad.connected = true;
    // SDL's y axis grows downwards, and its sign is passed on unchanged.
    pad.leftStick = WithDeadZone(
        Vec2(axis(SDL_CONTROLLER_AXIS_LEFTX), axis(SDL_CONTROLLER_AXIS_LEFTY)), stickDeadZone);
    pad.leftTrigger = std::max(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT), 0.0f);
    pad.rightTrigger = std::max(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT), 0.0f);
    pad.south = button(SDL_CONTROLLER_BUTTON_A);
    pad.east = button(SDL_CONTROLLER_BUTTON_B);
    pad.west = button(SDL_CONTROLLER_BUTTON_X);
    pad.north = button(SDL_CONTROLLER_BUTTON_Y);
    pad.start = button(SDL_CONTROLLER_BUTTON_START);
    pad.back = button(SDL_CONTROLLER_BUTTON_BACK);
    pad.dpadUp = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
    pad.dpadDown = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    pad.dpadLeft = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    pad.dpadRight = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  }
  world.input().SetGamepad(pad);
}

}  // namespace engine
