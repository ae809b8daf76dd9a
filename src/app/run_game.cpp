#include "app/run_game.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <random>

#include "app/balance_report.h"
#include "app/command_line.h"
#include "app/window_loop.h"
#include "game/autopilot.h"
#include "game/game_constants.h"
#include "platform/app.h"
#include "platform/engine.h"
#include "platform/input_script.h"
#include "platform/openal/openal_device.h"
#include "platform/prefs.h"
#include "platform/remote_settings.h"
#include "platform/ui.h"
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

bool ApplySetPrefs(const Options& o, engine::Prefs& prefs, std::ostream& err) {
  for (const auto& text : o.setPrefs) {
    std::string key;
    engine::PrefValue value;
    if (!engine::ParsePrefAssignment(text, key, value)) {
      err << "--set-pref takes KEY=VALUE, not '" << text << "'\n";
      return false;
    }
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
  const auto launched = std::chrono::steady_clock::now();
  auto parsed = ParseCommandLine(args, err);
  if (!parsed) return 2;
  const Options& o = *parsed;
  if (o.help) {
    PrintUsage(out);
    return 0;
  }

  const std::filesystem::path dataFolder = DataFolder(o);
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

  engine::World world(prefs.get());
  for (const auto& [name, value] : o.settings) world.settings().Set(name, value);
  // In the background from here on; the menus read whatever has come by the time they ask.
  engine::StartRemoteSettings(world, dataFolder);
  game::GameConstants::TakeSettings(world);
  world.SetAudioDevice(OpenAudio(o));
  scenes::RegisterGame(world);

  if (o.mode) game::GameConstants::currentMode = *o.mode;
  if (o.mission) prefs->SetInt("SelectedMission", *o.mission);
  if (o.test) prefs->SetInt("SelectedDrivingTest", *o.test);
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
    auto script = engine::InputScript::Load(*o.inputFile);
    if (script) player = std::make_unique<engine::InputScriptPlayer>(std::move(*script));
  }
  std::unique_ptr<engine::InputRecorder> recorder;
  if (o.recordFile) recorder = std::make_unique<engine::InputRecorder>(*o.recordFile);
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
  return code;
}

}  // namespace app
