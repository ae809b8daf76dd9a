/*
 * Plays and records input as text, one action per line after its time in seconds. Parse keeps good
 * lines in file order, and the player sorts them by time once, then on each PollInput applies what
 * has come due to the world's input, buttons or handlers. The recorder goes the other way: Render
 * writes the frame's key changes and clicks in the syntax ParseLine reads, placing lines given to
 * RecordLine around them by frame. Both use unscaledTime, so a recording and its replay share a
 * clock.
 */
#include "platform/input_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <system_error>
#include <type_traits>

#include "platform/ui.h"

namespace engine {
namespace {

// Frame times are sums of float steps; an action at 0.5 belongs to the frame that reads
// 0.49999999999999994. Far below any real frame length.
constexpr double kDueSlack = 1e-6;

// Newline is absent because Parse has already split on it; '\r' is here so that files with CRLF
// endings read the same.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The tokens are views into `s`, not copies, and runs of spaces give no empty tokens.
std::vector<std::string_view> Split(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsSpace(s[i])) ++i;
    const size_t start = i;
    while (i < s.size() && !IsSpace(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

template <class T>
std::optional<T> Number(std::string_view token) {
  T value{};
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  // The whole token must be used up, so "12abc" is refused rather than read as 12.
  if (ec != std::errc() || end != token.data() + token.size()) return std::nullopt;
  if constexpr (std::is_floating_point_v<T>) {
    // from_chars accepts "inf" and "nan"; a NaN time would break the ordering the player's sort
    // relies on.
    if (!std::isfinite(value)) return std::nullopt;
  }
  return value;
}

std::string Quoted(std::string_view s) {
  return "'" + std::string(s) + "'";
}

std::string AtLine(int line, std::string_view message) {
  return "line " + std::to_string(line) + ": " + std::string(message);
}

// Reads one non-blank line into `action`; returns the complaint when it cannot.
std::optional<std::string> ParseLine(std::string_view body, InputAction& action) {
  // The body must hold at least one token, which Parse ensures by skipping blank lines. On a
  // complaint `action` may be half filled, and Parse then drops it.
  const auto tokens = Split(body);
  const auto time = Number<double>(tokens[0]);
  if (!time) return "bad time " + Quoted(tokens[0]);
  if (*time < 0) return "negative time " + Quoted(tokens[0]);
  action.time = *time;
  if (tokens.size() < 2) return std::string("nothing to do after the time");

  const std::string_view verb = tokens[1];
  const size_t args = tokens.size() - 2;
  if (verb == "key") {
    if (args != 2) return std::string("key takes a key name and down or up");
    const auto key = KeyFromName(tokens[2]);
    if (!key) return "unknown key " + Quoted(tokens[2]);
    if (tokens[3] != "down" && tokens[3] != "up") {
      return "key " + std::string(tokens[2]) + " needs down or up, not " + Quoted(tokens[3]);
    }
    action.kind = InputAction::Kind::Key;
    action.key = *key;
    action.down = tokens[3] == "down";
    return std::nullopt;
  }
  if (verb == "click") {
    if (args != 2) return std::string("click takes x and y");
    const auto x = Number<float>(tokens[2]);
    const auto y = Number<float>(tokens[3]);
    if (!x || !y) return "bad point " + std::string(tokens[2]) + " " + std::string(tokens[3]);
    action.kind = InputAction::Kind::Click;
    action.point = Vec2(*x, *y);
    return std::nullopt;
  }
  // Tokens point into `body`, so the end of the verb gives the offset where the name begins: "2
  // button Play Again" yields "Play Again", inner spaces kept.
  if (verb == "button") {
    // The rest of the line, so names with spaces work.
    const auto name =
        Trim(body.substr(static_cast<size_t>(verb.data() + verb.size() - body.data())));
    if (name.empty()) return std::string("button takes an object name");
    action.kind = InputAction::Kind::Button;
    action.name = std::string(name);
    return std::nullopt;
  }
  if (verb == "call") {
    if (args < 1 || args > 2) return std::string("call takes Type.Method and an optional integer");
    const std::string_view handler = tokens[2];
    const size_t dot = handler.find('.');
    // Refuses "Door", ".Open" and "Door.". Just the first dot is looked at, so "A.B.C" passes here
    // and is left to the lookup at play time.
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == handler.size()) {
      return "handler " + Quoted(handler) + " is not Type.Method";
    }
    action.kind = InputAction::Kind::Call;
    action.name = std::string(handler);
    if (args == 2) {
      const auto arg = Number<int>(tokens[3]);
      if (!arg) return "bad integer argument " + Quoted(tokens[3]);
      action.argument = *arg;
    }
    return std::nullopt;
  }
  return "unknown action " + Quoted(verb);
}

}  // namespace

// ---------------------------------------------------------------- script

InputScript InputScript::Parse(std::string_view text) {
  InputScript script;
  int lineNumber = 0;
  for (size_t start = 0; start < text.size();) {
    size_t eol = text.find('\n', start);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(start, eol - start);
    // At the last line this goes one past the end of the text, which ends the loop; a final line
    // without a newline is still read.
    start = eol + 1;
    ++lineNumber;

    // A '#' starts a comment anywhere, even inside a name: "button Level #2" asks for "Level".
    // Blank and comment lines have been counted by now, so reported numbers match the file.
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    InputAction action;
    action.line = lineNumber;
    // A bad line costs only itself; the rest of the script still plays.
    if (auto complaint = ParseLine(line, action)) {
      Log::Error("Input", AtLine(lineNumber, *complaint));
      ++script.badLines_;
    } else {
      script.actions_.push_back(std::move(action));
    }
  }
  return script;
}

// A failure goes to `error` when the caller gives one and to the log otherwise, not to both. Bad
// lines in a readable file are no failure: they are logged and counted by Parse.
std::optional<InputScript> InputScript::Load(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<InputScript> {
    const std::string message = "cannot play input script " + path + ": " + why;
    if (error != nullptr) {
      *error = message;
    } else {
      Log::Error("Input", message);
    }
    return std::nullopt;
  };
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) return fail(ec.message());
  // Checked before opening, so a directory or a pipe is refused instead of read.
  if (!std::filesystem::is_regular_file(status)) return fail("not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open it");
  // In pieces, stopping one byte past the cap: a file that grows while it is read is caught
  // as well as one that is too large to begin with.
  std::string text;
  char piece[1 << 16];
  while (in && text.size() <= kMaxBytes) {
    in.read(piece, sizeof piece);
    // The last piece usually comes up short and sets the stream's fail bit, but gcount still tells
    // how many bytes arrived.
    text.append(piece, static_cast<size_t>(in.gcount()));
  }
  // Tests bad() alone, because reaching the end normally also leaves the stream failed.
  if (in.bad()) return fail("read error");
  if (text.size() > kMaxBytes) {
    return fail("larger than " + std::to_string(kMaxBytes >> 20) + " MiB");
  }
  return Parse(text);
}

// ---------------------------------------------------------------- player

InputScriptPlayer::InputScriptPlayer(InputScript script, UiEvents* ui)
    : script_(std::move(script)), ui_(ui) {
  // Taken from script_, as the parameter has been moved from. The actions keep their file order
  // and byTime_ holds their indices: times 2, 1, 1 give 1, 2, 0, with ties left in file order.
  const auto& actions = script_.actions();
  byTime_.resize(actions.size());
  std::iota(byTime_.begin(), byTime_.end(), size_t{0});
  std::stable_sort(byTime_.begin(), byTime_.end(),
                   [&](size_t a, size_t b) { return actions[a].time < actions[b].time; });
}

void InputScriptPlayer::PollInput(World& world) {
  const auto& actions = script_.actions();
  const double now = world.time().unscaledTime + kDueSlack;
  due_.clear();
  while (nextDue_ < byTime_.size() && actions[byTime_[nextDue_]].time <= now) {
    due_.push_back(byTime_[nextDue_++]);
  }
  // Those that came due together play in file order, wherever their times put them.
  std::sort(due_.begin(), due_.end());
  for (size_t i : due_) Apply(world, actions[i]);
}

// An action that finds no taker is logged with its script line, and playing goes on.
void InputScriptPlayer::Apply(World& world, const InputAction& action) {
  switch (action.kind) {
    case InputAction::Kind::Key:
      if (action.down) {
        world.input().PressKey(action.key);
      } else {
        world.input().ReleaseKey(action.key);
      }
      return;
    case InputAction::Kind::Click:
      world.input().Click(action.point);
      // The UI is polled at once, so it can react to this click before the next action of the same
      // frame is applied.
      if (ui_ != nullptr) ui_->PollInput(world);
      return;
    case InputAction::Kind::Button: {
      const std::vector<Button*> named = world.buttons().Named(action.name);
      for (Button* button : named) {
        // Stop at the first click taken: its listeners may have destroyed the others.
        if (button->Click()) return;
      }
      Log::Error("Input", AtLine(action.line,
                                 named.empty() ? "no live button " + action.name
                                               : "button " + action.name + " is not interactable"));
      return;
    }
    case InputAction::Kind::Call: {
      const HandlerRegistry::Fn* found = world.handlers().Find(action.name);
      if (found == nullptr) {
        Log::Error("Input", AtLine(action.line, "no handler " + action.name));
        return;
      }
      // A copy: the handler may rebind itself.
      const HandlerRegistry::Fn fn = *found;
      if (!fn(world, action.argument)) {
        Log::Error("Input", AtLine(action.line, "nothing live handles " + action.name));
      }
      return;
    }
  }
}

// ---------------------------------------------------------------- recorder

InputRecorder::InputRecorder(const std::string& path) : path_(path), out_(path, std::ios::trunc) {
  // Reported once here; Write then returns quietly for a file that did not open.
  if (!out_.is_open()) Log::Error("Input", "cannot write input recording " + path);
}

InputRecorder::~InputRecorder() {
  // Lines recorded after the last Render have no later frame to write them.
  for (const auto& p : pending_) Write(p.line);
}

std::string InputRecorder::FormatTime(double seconds) {
  // Written as a negation so that NaN also gives zero.
  if (!(seconds > 0)) return "0.000";
  // The slack keeps 0.5 - 1e-16 from coming out as 0.499.
  const auto ms = static_cast<long long>(std::floor(seconds * 1000.0 + kDueSlack));
  char buf[32];
  // Rounded down, so replay does not find the action due later than the frame it came from: 1.2345
  // becomes 1234 ms and prints as "1.234".
  std::snprintf(buf, sizeof buf, "%lld.%03lld", ms / 1000, ms % 1000);
  return buf;
}

void InputRecorder::Write(const std::string& line) {
  if (!out_.is_open() || writeFailed_) return;
  out_ << line << '\n';
  // Flushing each line keeps what was recorded if the game dies, and brings a failed write to
  // light at the check below.
  out_.flush();
  if (!out_) {
    // Stops further attempts, so a full disk is reported once and not for each line.
    writeFailed_ = true;
    Log::Error("Input", "cannot write input recording " + path_ + "; it stops here");
  }
}

void InputRecorder::RecordLine(const World& world, std::string_view action) {
  // Held back rather than written, because this frame's keys and clicks are not written until
  // Render and must come first.
  pending_.push_back(
      {world.time().frameCount, FormatTime(world.time().unscaledTime) + " " + std::string(action)});
}

void InputRecorder::Render(World& world) {
  // In frame 8, lines pending from frame 7 go out first, then frame 8's keys and clicks, then
  // frame 8's own lines.
  const uint64_t frame = world.time().frameCount;
  // Lines recorded after an earlier frame rendered belong before this frame's input.
  std::vector<Pending> current;
  for (auto& p : pending_) {
    if (p.frame < frame) {
      Write(p.line);
    } else {
      current.push_back(std::move(p));
    }
  }
  pending_.clear();

  const std::string t = FormatTime(world.time().unscaledTime);
  const Input& input = world.input();
  for (int k = static_cast<int>(Key::Unknown) + 1; k < static_cast<int>(Key::Count); ++k) {
    const Key key = static_cast<Key>(k);
    // These queries answer false while input is blocked, so key changes hidden from the game are
    // not recorded either.
    const bool down = input.GetKeyDown(key);
    const bool up = input.GetKeyUp(key);
    if (!down && !up) continue;
    const std::string prefix = t + " key " + std::string(KeyName(key));
    // Both in one frame: the key's state now says which came last.
    if (down && up && input.GetKey(key)) {
      // A held key let go and pressed again must end held on replay, so up goes first. A quick tap
      // takes the other branch and ends released.
      Write(prefix + " up");
      Write(prefix + " down");
    } else {
      if (down) Write(prefix + " down");
      if (up) Write(prefix + " up");
    }
  }
  for (const Vec2 p : input.clicksThisFrame()) {
    // to_chars gives the shortest text that reads back as the same float, whatever the locale; one
    // byte is kept for the terminator.
    char x[32];
    char y[32];
    *std::to_chars(x, x + sizeof x - 1, p.x).ptr = '\0';
    *std::to_chars(y, y + sizeof y - 1, p.y).ptr = '\0';
    Write(t + " click " + x + " " + y);
  }
  for (const auto& p : current) Write(p.line);
}

}  // namespace engine
