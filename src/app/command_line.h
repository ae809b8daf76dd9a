#pragma once
// The game's command line: the window, headless runs, testing and support.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace app {

struct Options {
  bool help = false;
  bool headless = false;
  std::optional<std::string> scene;
  std::optional<int> mode;
  std::optional<int> mission;
  std::optional<int> test;
  std::optional<uint64_t> seed;
  std::optional<std::string> dataDir;
  std::optional<double> seconds;
  std::optional<int64_t> frames;
  std::optional<std::string> inputFile;
  std::optional<std::string> recordFile;
  std::optional<std::string> audioOut;
  bool printPrefs = false;
  bool autopilot = false;
  bool report = false;
  std::vector<std::string> setPrefs;
  // --setting NAME=VALUE and --ad-server URL (ad_server), in order, each already checked
  // against the settings table.
  std::vector<std::pair<std::string, std::string>> settings;
  // The window: its size, fullscreen, the frame cap (0 for none), a screenshot run.
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  int fps = 60;
  std::optional<int> quality;
  std::optional<std::string> screenshot;
  bool stats = false;
  // Ends a window's run once this scene's first frame has been drawn.
  std::optional<std::string> untilScene;
};

// Frames of a --screenshot run without --frames or --seconds.
constexpr int64_t kScreenshotFrames = 60;

// Parses argv (without the program name). On a bad command line returns nullopt and writes
// what was wrong to `err`.
std::optional<Options> ParseCommandLine(const std::vector<std::string>& args, std::ostream& err);

void PrintUsage(std::ostream& out);

}  // namespace app
