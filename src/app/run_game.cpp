#include "app/run_game.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>

#include "app/balance_report.h"
#include "app/command_line.h"
#include "app/window_loop.h"
#include "game/autopilot.h"
#include "game/game_constants.h"
#include "platform/ads/vast_display.h"
#include "platform/ads/vast_video.h"
#include "platform/app.h"
#include "platform/engine.h"
#include "platform/input_script.h"
#include "platform/openal/openal_device.h"
#include "platform/prefs.h"
#include "platform/remote_settings.h"
#include "platform/sdl/process_clock.h"
#include "platform/ui.h"
#include "promo/self_cross_promo_utils.h"
#include "scenes/scenes.h"

namespace app {
namespace {

constexpr double kFrameTime = 1.0 / 60.0;
constexpr double kDefaultSeconds = 10;
constexpr double kReportRideMinutes = 5;

std::filesystem::path DataFolder(const Options& o) {
  return o.dataDir ? std::filesystem::path(*o.dataDir) : engine::DefaultDataFolder();
}

std::unique_ptr<engine::Prefs> OpenStore(const std::filesystem::path& dir, std::ostream& err) {
  if (dir.empty()) {
    err << "no data folder: saved data is kept for this run only\n";
    return std::make_unique<engine::MemoryPrefs>();
  }
  return engine::OpenPrefsStore(dir);
}

// Headless and screenshot runs mix on a loopback device stepped by the run's own clock; a
// window plays on the machine's output. Without either the game goes on silent.
std::unique_ptr<engine::AudioDevice> OpenAudio(const Options& o) {
  auto device = o.headless || o.screenshot ? engine::OpenAlDevice::OpenLoopback()
                                           : engine::OpenAlDevice::OpenDefaultOutput();
  // Nothing in a run listens back to the mix, and ten seconds of it are megabytes.
  if (device && device->isLoopback()) device->SetMixedLimit(0);
  if (!device) {
    if (o.audioOut) engine::Log::Error("App", "no mixer, so nothing is written to " + *o.audioOut);
    return engine::MakeSilentAudioDevice();
  }
  if (o.audioOut) {
    if (!device->isLoopback()) {
      engine::Log::Error("App", "--audio-out needs --headless");
    } else {
      device->SetOutputFile(*o.audioOut);
    }
  }
  return device;
}

// Saves that met a lock or a full disk are tried again between frames until they land.
class RetryUnsavedPrefs final : public engine::WorldSystem {
 public:
  void PollInput(engine::World& world) override { world.prefs().RetryUnsaved(); }
};

// A level number the game has; one it has not is said and replaced by the nearest that it has,
// so the saved selection never points past the last level.
int ClampLevel(const char* option, const char* what, int asked, int count) {
  const int level = std::clamp(asked, 1, count);
  if (level != asked) {
    engine::Log::Error("App", std::string(option) + " " + std::to_string(asked) + ": there is no " +
                                  what + " " + std::to_string(asked) + " (1 to " +
                                  std::to_string(count) + "); playing " + what + " " +
                                  std::to_string(level));
  }
  return level;
}

// Every --set-pref checked before any is written, so a bad one changes nothing.
bool ApplySetPrefs(const Options& o, engine::Prefs& prefs, std::ostream& err) {
  std::vector<std::pair<std::string, engine::PrefValue>> assignments;
  for (const auto& text : o.setPrefs) {
    std::string key;
    engine::PrefValue value;
    std::string why;
    if (!engine::ParsePrefAssignment(text, key, value, why)) {
      err << "--set-pref " << why << "\n";
      return false;
    }
    assignments.emplace_back(std::move(key), std::move(value));
  }
  for (const auto& [key, value] : assignments) {
    if (const auto* i = std::get_if<int32_t>(&value)) {
      prefs.SetInt(key, *i);
    } else {
      prefs.SetString(key, std::get<std::string>(value));
    }
  }
  return true;
}

}  // namespace

int RunGame(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto launched = engine::ProcessStart();
  auto parsed = ParseCommandLine(args, err);
  if (!parsed) return 2;
  const Options& o = *parsed;
  if (o.help) {
    PrintUsage(out);
    return 0;
  }

  const std::filesystem::path dataFolder = DataFolder(o);
  // Before anything is read or written: a second copy would overwrite this one's totals.
  std::unique_ptr<engine::DataFolderLock> folderLock;
  if (!dataFolder.empty()) {
    std::error_code ignored;  // a folder that cannot be made is the store's to report
    std::filesystem::create_directories(dataFolder, ignored);
    auto outcome = engine::DataFolderLock::Outcome::Held;
    std::string why;
    folderLock = engine::DataFolderLock::Take(dataFolder, outcome, why);
    if (outcome == engine::DataFolderLock::Outcome::HeldElsewhere) {
      err << "Curbside is already running on the data folder " << dataFolder.string()
          << "; close that copy first, or give this one another --data-dir\n";
      return 3;
    }
    if (!folderLock) engine::Log::Error("App", why + "; going on without the data folder lock");
  }
  auto prefs = OpenStore(dataFolder, err);
  if (!ApplySetPrefs(o, *prefs, err)) return 2;
  if (o.printPrefs) {
    out << engine::FormatPrefs(*prefs);
    return 0;
  }

  if (o.report) {
    // On saved state of its own: the player's progress is left as it is.
    const double minutes = o.seconds ? *o.seconds / 60 : kReportRideMinutes;
    PrintBalanceReport(PlayBalanceReport(o.seed ? *o.seed : 1, minutes), out);
    return 0;
  }

  const uint64_t seed = o.seed ? *o.seed : std::random_device{}();
  engine::Random::InitState(seed);
  engine::Log::Info("App", "seed " + std::to_string(seed));

  RetryUnsavedPrefs retrySaves;  // before the world, which holds it
  engine::World world(prefs.get());
  world.AddSystem(&retrySaves);
  for (const auto& [name, value] : o.settings) world.settings().Set(name, value);
  // In the background from here on; the menus read whatever has come by the time they ask.
  engine::StartRemoteSettings(world, dataFolder);
  game::SelfCrossPromoUtils::SetDataFolder(dataFolder);
  // Without an ad server the offline networks stay, and no socket opens for adverts.
  if (!world.settings().Get("ad_server").empty()) {
    world.SetDisplayAds(engine::MakeVastDisplayAds(world));
    world.SetVideoAds(engine::MakeVastVideoAds(world, dataFolder));
  }
  game::GameConstants::TakeSettings(world);
  world.SetAudioDevice(OpenAudio(o));
  scenes::RegisterGame(world);

  if (o.mode) game::GameConstants::currentMode = *o.mode;
  if (o.mission) {
    prefs->SetInt("SelectedMission", ClampLevel("--mission", "mission", *o.mission,
                                                game::GameConstants::kMissionCount));
  }
  if (o.test) {
    prefs->SetInt("SelectedDrivingTest", ClampLevel("--test", "driving test", *o.test,
                                                    game::GameConstants::kDrivingTestCount));
  }
  // Checked before a window opens for nothing; the start scene depends on the mode.
  // Asking for a mode or a level is asking to play it: straight into the gameplay scene.
  const bool level = o.mode || o.mission || o.test;
  const std::string scene = o.scene ? *o.scene : level ? "_GamePlay" : scenes::StartScene();
  if (!world.scenes().Has(scene)) {
    err << "no scene named '" << scene << "'\n";
    return 2;
  }

  if (o.quality) world.app().qualityLevel = *o.quality;
  std::unique_ptr<WindowRun> window;
  if (!o.headless) {
    window = WindowRun::Open(o, world, err);
    if (!window) return 1;
    window->AddInput(world);
  }
  // The script and the recorder stand beside the window's input: before the UI routes clicks.
  std::unique_ptr<engine::InputScriptPlayer> player;
  if (o.inputFile) {
    std::string why;
    auto script = engine::InputScript::Load(*o.inputFile, &why);
    if (!script) {
      err << why << "\n";
      return 2;
    }
    player = std::make_unique<engine::InputScriptPlayer>(std::move(*script));
  }
  std::unique_ptr<engine::InputRecorder> recorder;
  if (o.recordFile) {
    recorder = std::make_unique<engine::InputRecorder>(*o.recordFile);
    if (!recorder->isOpen()) {
      err << "--record: cannot write " << *o.recordFile << "\n";
      return 2;
    }
  }
  engine::UiEvents ui;
  if (player) world.AddSystem(player.get());
  if (recorder) world.AddSystem(recorder.get());
  world.AddSystem(&ui);
  if (window) window->AddRenderer(world);

  if (o.autopilot) {
    // The driver sits at the device: it stays through scene loads.
    auto& driver = world.CreateObject("Autopilot");
    driver.AddComponent<game::Autopilot>();
    world.DontDestroyOnLoad(driver);
  }
  world.LoadScene(scene);

  int code = 0;
  if (window) {
    code = window->Run(world, out, err, launched);
  } else {
    const int64_t frames =
        o.frames ? *o.frames
                 : std::llround((o.seconds ? *o.seconds : kDefaultSeconds) / kFrameTime);
    for (int64_t i = 0; i < frames && !world.app().quitRequested; ++i) world.Frame(kFrameTime);
  }

  engine::Log::Info("App", "ran " + std::to_string(world.time().frameCount) + " frames, scene " +
                               world.activeSceneName());
  prefs->Save();
  if (recorder && recorder->writeFailed()) {
    err << "--record: " << *o.recordFile << " could not be written to the end\n";
    if (code == 0) code = 1;
  }
  return code;
}

}  // namespace app
