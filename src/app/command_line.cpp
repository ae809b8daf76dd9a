/*
 * Turns the argument list into an Options value, or into one message on the error stream and no
 * value. ParseCommandLine walks the arguments once, checking each option as it is read, and tests
 * combinations only after the loop, since options may come in any order. Options backed by a
 * setting are checked by engine::Settings::Fault and collected as name and value pairs, which
 * RunGame later applies in the same order. PrintUsage joins hand-written help with a list made
 * from the settings table.
 */
#include "app/command_line.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <map>

#include "platform/render.h"
#include "platform/settings.h"

namespace app {
namespace {

// Accepts the text only when all of it is a number that fits T. "12x" stops at the x and is
// refused, as are an empty text, a leading space or plus sign, and a minus sign for an unsigned T.
// With trailing text `out` may already hold the leading number, so use it only on true.
template <class T>
bool ParseNumber(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

constexpr int kMaxWindowSide = 16384;

// std::stod throws on text that is no number or is out of range, hence the catch. It also accepts
// "inf", "nan" and a number with text after it, so the checks on the result refuse those: "10s"
// uses 2 of 3 characters. `out` may be written even when the answer is false.
bool ParseSeconds(const std::string& text, double& out) {
  try {
    size_t used = 0;
    out = std::stod(text, &used);
    return used == text.size() && std::isfinite(out) && out >= 0;
  } catch (...) {
    return false;
  }
}

// NAME=VALUE for a setting that takes the value; otherwise says why not.
bool ParseSetting(const std::string& text, std::pair<std::string, std::string>& out,
                  std::ostream& err) {
  // Splits at the first equals sign, so the value may hold more of them: "a=b=c" is the name a
  // with the value "b=c". An empty name is refused here, while an empty value is left for the
  // settings table to judge.
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    err << "--setting takes NAME=VALUE, not '" << text << "'\n";
    return false;
  }
  out = {text.substr(0, eq), text.substr(eq + 1)};
  if (auto fault = engine::Settings::Fault(out.first, out.second)) {
    err << "--setting: " << *fault << " (see --help)\n";
    return false;
  }
  return true;
}

// Reads the same table the engine keeps its settings in, so a new entry appears in the help by
// itself.
void PrintSettings(std::ostream& out) {
  out << "\nSettings (--setting NAME=VALUE; a default in braces names another setting):\n";
  for (const auto& s : engine::SettingTable()) {
    out << "  " << s.name << "\n      " << s.about
        << "\n      default: " << (s.defaultValue.empty() ? "(none)" : s.defaultValue) << "\n";
  }
}

}  // namespace

// The ranges and defaults in this text are written by hand: the 1280 x 720 window, 60 screenshot
// frames, quality 0 to 5 and up to 1000 cars have to be changed along with the values the code
// uses.
void PrintUsage(std::ostream& out) {
  out << "Usage: curbside [options]\n"
         "\n"
         "Without --headless the game opens a window and runs until it is closed.\n"
         "\n"
         "  --headless           run without a window or any video, stepping 60 frames per\n"
         "                       second of run time\n"
         "  --width W            width of the window (default 1280)\n"
         "  --height H           height of the window (default 720)\n"
         "  --fullscreen         start fullscreen (F11 switches at any time)\n"
         "  --fps N              frame cap of the window, 0 for none (default 60)\n"
         "  --quality N          graphics quality 0 (fastest) to 5 (finest) at the start\n"
         "  --screenshot FILE.png  draw offscreen (no display needed) at fixed 1/60 s steps\n"
         "                       for --frames frames (default 60), write the last frame as a\n"
         "                       PNG of --width x --height and exit\n"
         "  --stats              at the end print frames, mean frame time, draw calls and\n"
         "                       triangles per frame (not with --headless)\n"
         "  --until-scene NAME   end the run once the first frame of scene NAME has been\n"
         "                       drawn (not with --headless)\n"
         "  --scene NAME         start in this scene (default: the first scene of the game)\n"
         "  --mode N             go straight into a level of this mode, as the menu sets it:\n"
         "                       1 free, 2 driving test, 3 career, 4 missions (so do\n"
         "                       --mission and --test)\n"
         "  --mission N          the mission to play (saved as \"SelectedMission\")\n"
         "  --test N             the driving test to play (saved as \"SelectedDrivingTest\")\n"
         "  --seed N             seed of the random generator (default: drawn and logged)\n"
         "  --data-dir DIR       keep saved data in DIR instead of the user's data folder\n"
         "  --seconds S          length of the run in seconds (headless default 10; in a\n"
         "                       window, of real time)\n"
         "  --frames N           length of the run in frames\n"
         "  --input FILE         play a timed input script\n"
         "  --record FILE        write what the player did as an input script\n"
         "  --audio-out FILE.wav write everything the headless mixer played to a WAV file\n"
         "  --print-prefs        print every saved key as key=value, sorted, and exit\n"
         "  --set-pref KEY=VALUE save a value before the run (an integer when it parses as\n"
         "                       one, else a string); may be given more than once\n"
         "  --setting NAME=VALUE change a setting for this run (the list is below); may be\n"
         "                       given more than once\n"
         "  --ping-target A.B.C.D  the IPv4 address the connection check pings (setting\n"
         "                       ping_target)\n"
         "  --ad-server URL      fetch the ads, the remote settings and the cross-promotion\n"
         "                       from under this http:// or https:// address (the ad_server\n"
         "                       setting; scripts/serve-ads serves the game's own)\n"
         "  --traffic N          drive with N traffic cars, 0 to 1000 (the traffic_cars\n"
         "                       setting; by default one a block and a second on five)\n"
         "  --autopilot          let the built-in driver play\n"
         "  --report             with --headless: play every mission twice (the call skipped,\n"
         "                       then heard out) and every driving test once under the\n"
         "                       autopilot, then free and career mode, and print a\n"
         "                       balancing table (--seconds: how long each of those two)\n"
         "  --help               show this list\n";
  PrintSettings(out);
}

// Stops at the first bad argument, so one message is written per call, and --help does not excuse
// a bad option after it. When an option with a single value is repeated the last one wins;
// --set-pref and the settings add up instead.
std::optional<Options> ParseCommandLine(const std::vector<std::string>& args, std::ostream& err) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    // Bound before `value` moves the index on, so messages still name the option and not its
    // value.
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like, so "--mission -1" reaches the number parser
    // and "--scene --stats" asks for a scene called --stats. Moving the index here keeps the loop
    // from reading the value as an option.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        err << a << " needs a value\n";
        return false;
      }
      out = args[++i];
      return true;
    };
    // The number type comes from the optional passed in: 3000000000 fits --frames and --seed,
    // which are 64 bits wide, but is too large for a 32-bit int such as --mode. The target changes
    // only when the parse succeeds.
    auto integer = [&](auto& target) {
      std::string text;
      if (!value(text)) return false;
      std::remove_reference_t<decltype(*target)> n{};
      if (!ParseNumber(text, n)) {
        err << a << " takes a whole number, not '" << text << "'\n";
        return false;
      }
      target = n;
      return true;
    };
    std::string text;
    // Branches may store an empty or zero value after a failure; that does no harm because a false
    // `ok` discards the whole Options at the end of the pass.
    bool ok = true;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--autopilot") {
      o.autopilot = true;
    } else if (a == "--report") {
      o.report = true;
    } else if (a == "--print-prefs") {
      o.printPrefs = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--stats") {
      o.stats = true;
    } else if (a == "--screenshot") {
      ok = value(text);
      o.screenshot = text;
    } else if (a == "--width" || a == "--height") {
      // Width and height are plain ints with defaults, and `integer` needs an optional, so the
      // number goes through a local one. It is empty after a failed parse, which is why `ok` is
      // tested before it is read and value_or is used to store it.
      std::optional<int> n;
      ok = integer(n);
      if (ok && (*n < 1 || *n > kMaxWindowSide)) {
        err << a << " takes 1 to " << kMaxWindowSide << ", not " << *n << "\n";
        ok = false;
      }
      (a == "--width" ? o.width : o.height) = n.value_or(0);
    } else if (a == "--fps") {
      std::optional<int> n;
      ok = integer(n);
      // Zero passes, as it stands for no cap.
      if (ok && *n < 0) {
        err << "--fps cannot be negative\n";
        ok = false;
      }
      o.fps = n.value_or(0);
    } else if (a == "--quality") {
      ok = integer(o.quality);
      // The top level follows the engine's count: six levels allow 0 to 5.
      const int top = engine::QualityLevelCount() - 1;
      if (ok && (*o.quality < 0 || *o.quality > top)) {
        err << "--quality takes 0 to " << top << ", not " << *o.quality << "\n";
        ok = false;
      }
    } else if (a == "--until-scene") {
      ok = value(text);
      o.untilScene = text;
    } else if (a == "--scene") {
      ok = value(text);
      o.scene = text;
    } else if (a == "--data-dir") {
      ok = value(text);
      o.dataDir = text;
    } else if (a == "--input") {
      ok = value(text);
      o.inputFile = text;
    } else if (a == "--record") {
      ok = value(text);
      o.recordFile = text;
    } else if (a == "--audio-out") {
      ok = value(text);
      o.audioOut = text;
    } else if (a == "--set-pref") {
      ok = value(text);
      o.setPrefs.push_back(text);
    } else if (a == "--ad-server") {
      ok = value(text);
      // The fault is looked up only if a value was given, so a missing one is not reported twice.
      // The message is the settings table's own.
      if (auto fault = ok ? engine::Settings::Fault("ad_server", text) : std::nullopt) {
        err << "--ad-server: " << *fault << "\n";
        ok = false;
      } else if (ok) {
        o.settings.emplace_back("ad_server", text);
      }
    } else if (a == "--setting") {
      std::pair<std::string, std::string> setting;
      // The && keeps a missing value from being reported a second time as a malformed setting.
      ok = value(text) && ParseSetting(text, setting, err);
      if (ok) o.settings.push_back(std::move(setting));
    } else if (a == "--ping-target") {
      ok = value(text);
      // The settings table decides what is valid, and only the wording is this option's own.
      // --traffic works the same way, so the range in its message has to match the table.
      if (ok && engine::Settings::Fault("ping_target", text)) {
        err << "--ping-target takes an IPv4 address such as 127.0.0.1, not '" << text << "'\n";
        ok = false;
      }
      if (ok) o.settings.emplace_back("ping_target", text);
    } else if (a == "--traffic") {
      ok = value(text);
      if (ok && engine::Settings::Fault("traffic_cars", text)) {
        err << "--traffic takes a number of cars from 0 to 1000, not '" << text << "'\n";
        ok = false;
      }
      if (ok) o.settings.emplace_back("traffic_cars", text);
    } else if (a == "--mode") {
      ok = integer(o.mode);
      if (ok && (*o.mode < 1 || *o.mode > 4)) {
        err << "--mode takes 1 (free), 2 (driving test), 3 (career) or 4 (missions), not "
            << *o.mode << "\n";
        ok = false;
      }
    } else if (a == "--mission") {
      // Not checked against the number of levels here: RunGame moves a mission or test that does
      // not exist to the nearest one that does and logs it.
      ok = integer(o.mission);
    } else if (a == "--test") {
      ok = integer(o.test);
    } else if (a == "--seed") {
      ok = integer(o.seed);
    } else if (a == "--frames") {
      ok = integer(o.frames);
      // Zero is allowed at this point; the check after the loop refuses it for a screenshot.
      if (ok && *o.frames < 0) {
        err << "--frames cannot be negative\n";
        ok = false;
      }
    } else if (a == "--seconds") {
      double s = 0;
      ok = value(text);
      if (ok && !ParseSeconds(text, s)) {
        err << "--seconds takes a number of 0 or more, not '" << text << "'\n";
        ok = false;
      }
      o.seconds = s;
    } else {
      err << "unknown option " << a << " (see --help)\n";
      ok = false;
    }
    if (!ok) return std::nullopt;
  }
  // PlayBalanceReport plays without a window, so the option is refused unless the run is headless.
  if (o.report && !o.headless) {
    err << "--report needs --headless\n";
    return std::nullopt;
  }
  // Both set the length of the run, and neither is given precedence.
  if (o.seconds && o.frames) {
    err << "give --seconds or --frames, not both\n";
    return std::nullopt;
  }
  // If several of these were given, the message names just one, in the order screenshot, stats,
  // until-scene.
  if (o.headless && (o.screenshot || o.stats || o.untilScene)) {
    err << (o.screenshot ? "--screenshot"
            : o.stats    ? "--stats"
                         : "--until-scene")
        << " needs the renderer: drop --headless\n";
    return std::nullopt;
  }
  // Only an explicit --frames 0 is refused. A --seconds value that rounds to no frames is raised
  // to one frame by WindowRun::Run.
  if (o.screenshot && o.frames && *o.frames == 0) {
    err << "--screenshot needs at least one frame\n";
    return std::nullopt;
  }
  return o;
}

}  // namespace app
