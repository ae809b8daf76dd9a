#pragma once
// Scripted input for headless runs and tests, and a recorder that writes a played run back out
// in the same format so it can be replayed. One action a line, at seconds of unscaled run time:
//
//   0.5  key W down            # or up; names as KeyFromName reads them
//   2.0  click 640 360         # a point of the 1280 x 720 canvas
//   2.5  button Play Button    # clicks the button on the active object of that name
//   3.0  call GamePlayScript.StartTimer 5   # a public handler, optional integer argument
//
// `#` starts a comment; blank lines are ignored.
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"

namespace engine {

class UiEvents;

struct InputAction {
  enum class Kind { Key, Click, Button, Call };

  double time = 0;  // unscaled seconds since the run began
  Kind kind = Kind::Key;
  int line = 0;  // 1-based line of the script, for messages
  Key key = Key::Unknown;
  bool down = false;
  Vec2 point{0.0f};
  std::string name;  // the button's object, or "Type.Method" for a call
  std::optional<int> argument;
};

class InputScript {
 public:
  // Keeps every good line; each bad one gets an error-log line naming it and is left out.
  static InputScript Parse(std::string_view text);
  // Scripts larger than this are refused rather than read: a device such as /dev/zero never
  // ends.
  static constexpr size_t kMaxBytes = size_t{16} << 20;

  // Null when `path` is not a regular file that can be read whole, or is larger than
  // kMaxBytes: the reason goes to `error` when given, else to one error-log line.
  static std::optional<InputScript> Load(const std::string& path, std::string* error = nullptr);

  const std::vector<InputAction>& actions() const { return actions_; }
  int badLines() const { return badLines_; }

 private:
  std::vector<InputAction> actions_;
  int badLines_ = 0;
};

// Plays a script into the world: each frame, in file order, every action now due. A failed
// button or call logs its line and the run goes on.
//
// Clicks go into Input for UiEvents to route. Given the world's UiEvents, the player routes
// each click as it plays it, so the two may be added to the world in any order; without it,
// add the player before UiEvents.
class InputScriptPlayer final : public WorldSystem {
 public:
  explicit InputScriptPlayer(InputScript script, UiEvents* ui = nullptr);

  void PollInput(World& world) override;
  bool finished() const { return nextDue_ == byTime_.size(); }

 private:
  void Apply(World& world, const InputAction& action);

  InputScript script_;
  std::vector<size_t> byTime_;  // the actions' places in the script, soonest first
  size_t nextDue_ = 0;          // in byTime_: the first not yet played
  std::vector<size_t> due_;
  UiEvents* ui_;
};

// Writes the keys and clicks of every frame as script lines. It reads Input when the frame
// renders, after every back-end has fed it, so it may be added in any order.
class InputRecorder final : public WorldSystem {
 public:
  // A file that cannot be opened gets one error-log line; the recorder then writes nothing.
  explicit InputRecorder(const std::string& path);
  ~InputRecorder() override;
  InputRecorder(const InputRecorder&) = delete;
  InputRecorder& operator=(const InputRecorder&) = delete;

  bool isOpen() const { return out_.is_open(); }
  // A line could not be written (a full disk, say); said once in the error log.
  bool writeFailed() const { return writeFailed_; }
  void Render(World& world) override;
  // Records an action Input does not show, such as "button Play" or "call Type.Method 3", at
  // the current time. It is written after that frame's keys and clicks.
  void RecordLine(const World& world, std::string_view action);

  // Seconds as the recorder writes them: whole milliseconds, rounded down, so a replay at the
  // same frame times reaches the line in the frame it was recorded in.
  static std::string FormatTime(double seconds);

 private:
  struct Pending {
    uint64_t frame;
    std::string line;
  };
  void Write(const std::string& line);

  std::string path_;
  std::ofstream out_;
  std::vector<Pending> pending_;
  bool writeFailed_ = false;
};

}  // namespace engine
