/*
 * Starts the game through its command-line entry point, inside the test process, and judges each
 * run by its exit code, its two output streams, the captured log and what it leaves in the data
 * folder. Most tests share a fixture that gives them a folder of their own and puts it on every
 * command line, so several runs in one test follow each other like launches on one machine. The
 * exit codes expected are 0 for success, 1 for a recording that fails, 2 for a refused command
 * line and 3 for a data folder already in use. The remaining tests parse options without running
 * anything, or open an offscreen window on tiny scenes and read the printed frame statistics,
 * skipping where no graphics context opens.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "app/command_line.h"
#include "app/run_game.h"
#include "app/window_loop.h"
#include "game/game_constants.h"
#include "platform/app.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/sdl/window.h"
#include "platform/settings.h"
#include "support/http_server.h"

namespace {

namespace fs = std::filesystem;

class RunGameTest : public ::testing::Test {
 protected:
  // The process id keeps test programs running side by side apart, and the test name does the same
  // for tests within one. Whatever an earlier process with the same id left is deleted first. The
  // folder is not created here, so a test that puts something in it before the run has to create
  // it.
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');  // parameterised names hold a slash
    dir = fs::temp_directory_path() / ("curbside-run-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    // The mode is a static, so one chosen by a test would still be set when the next test in this
    // process starts.
    game::GameConstants::currentMode = 1;
    engine::World fresh;  // a run's settings reach the process-wide links: back to defaults
    game::GameConstants::TakeSettings(fresh);
  }
  // Writes the input script into the data folder and returns its path. The stream is a temporary
  // that closes at the end of its statement, so the whole text is on disk before a run opens it.
  fs::path Script(const std::string& text) {
    fs::create_directories(dir);
    const auto path = dir / "input.txt";
    std::ofstream(path) << text;
    return path;
  }
  // Both streams are emptied first, so after a call they hold the text of that run alone. The data
  // folder goes in front of the test's own arguments and is the same on each call, which is how a
  // second run finds what the first one saved.
  int Run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    args.insert(args.begin(), {"--data-dir", dir.string()});
    return app::RunGame(args, out, err);
  }
  fs::path dir;
  std::ostringstream out, err;
  // Unlike the streams, this is not emptied by Run: entries pile up over all the runs of a test. A
  // test that counts errors per run has to call Clear between them.
  engine::LogCapture log;
};

TEST_F(RunGameTest, SetPrefWritesBeforeTheRunAndPrintPrefsListsSortedKeys) {
  EXPECT_EQ(Run({"--set-pref", "Total_Coins=1500", "--set-pref", "PPAccepted=Yes", "--set-pref",
                 "Odd=12abc", "--print-prefs"}),
            0);
  // The keys were given as Total_Coins, PPAccepted, Odd and come back in the opposite order, so
  // the listing is sorted and does not merely repeat the command line.
  EXPECT_EQ(out.str(), "Odd=12abc\nPPAccepted=Yes\nTotal_Coins=1500\n");
  // A later run (a fresh store on the same folder) sees them, with the integer as an integer.
  auto prefs = engine::OpenPrefsStore(dir);
  EXPECT_EQ(prefs->GetInt("Total_Coins"), 1500);
  // 12abc begins with digits but is not a whole number, so it stays text, and reading it as an
  // integer gives the caller's default of -1, not 12.
  EXPECT_EQ(prefs->GetInt("Odd", -1), -1);
}

TEST_F(RunGameTest, HeadlessRunStartsTheChosenLevelAndExitsCleanly) {
  EXPECT_EQ(Run({"--headless", "--mode", "4", "--mission", "3", "--frames", "30", "--seed", "3"}),
            0);
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "ran 30 frames, scene _GamePlay"));
  // Matched letter for letter, odd spelling and missing space included, so a change to the logged
  // text has to be made here too.
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "The Lenght Of Conversation is11"));
  EXPECT_EQ(log.ErrorCount(), 0);
  EXPECT_EQ(Run({"--print-prefs"}), 0);
  // The whole output is compared, so this also shows that the mode and the seed of the first run
  // were not saved.
  EXPECT_EQ(out.str(), "SelectedMission=3\n");
}

// The level is failed at 0.1 and the home button pressed at 3.0, while the failed screen holds
// game time still. Script times therefore cannot depend on the game's frozen clock, or the press
// would never come and the run would not end in the main menu.
TEST_F(RunGameTest, InputScriptDrivesTheRunEvenWhileTimeIsFrozen) {
  fs::create_directories(dir);
  const auto script = dir / "input.txt";
  std::ofstream(script) << "# fail, then go home from the frozen failed screen\n"
                           "0.1 call GamePlayScript.LevelFailed\n"
                           "3.0 button FailHomeButton\n"
                           "3.5 bogus line\n";
  EXPECT_EQ(Run({"--headless", "--mode", "3", "--seconds", "5", "--input", script.string()}), 0);
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "scene _MainMenu"));
  EXPECT_TRUE(log.Contains(engine::Severity::Error, "line 4"));
}

// The message is only a fragment to look for in the error stream, so a case can name the telling
// words and leave the rest of the sentence free to change.
struct BadCase {
  std::vector<std::string> args;
  const char* message;
};

// Takes WithParamInterface and not TestWithParam, because the latter brings its own Test base, and
// the class would then have two of them.
class BadCommandLineTest : public RunGameTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadCommandLineTest, SaysWhatIsWrongAndExitsWithTwo) {
  EXPECT_EQ(Run(GetParam().args), 2);
  EXPECT_NE(err.str().find(GetParam().message), std::string::npos) << err.str();
}

// Several cases sit just past a limit: 2147483648 is one more than the largest 32-bit signed
// integer, 1001 cars is one above 1000, 256 is one above the largest part of an IPv4 address, and
// modes 0 and -1 lie below the lowest, 1. The app_id with an ampersand would add a second
// parameter to a store link. A folder and a device are both refused as input scripts; /dev/zero
// never reaches an end, so reading it to the end would hang the run.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLineTest,
    ::testing::Values(BadCase{{"--bogus"}, "unknown option --bogus"},
                      BadCase{{"--frames"}, "--frames needs a value"},
                      BadCase{{"--frames", "ten"}, "whole number"},
                      BadCase{{"--frames", "-4"}, "cannot be negative"},
                      BadCase{{"--seconds", "-1"}, "0 or more"},
                      BadCase{{"--seconds", "1", "--frames", "2"}, "not both"},
                      BadCase{{"--set-pref", "novalue"}, "KEY=VALUE"},
                      BadCase{{"--set-pref", "Total_Coins=2147483648"},
                              "'2147483648' is beyond what a saved whole number holds"},
                      BadCase{{"--setting", "novalue"}, "NAME=VALUE"},
                      BadCase{{"--setting", "colour=red"}, "no setting named 'colour'"},
                      BadCase{{"--setting", "app_id=com.x&id=y"}, "app_id takes a package name"},
                      BadCase{{"--setting", "rate_address=ftp://x"},
                              "rate_address takes an http://"},
                      BadCase{{"--ping-target"}, "--ping-target needs a value"},
                      BadCase{{"--ping-target", "localhost"}, "such as 127.0.0.1, not 'localhost'"},
                      BadCase{{"--traffic", "many"}, "--traffic takes a number of cars"},
                      BadCase{{"--traffic", "1001"}, "from 0 to 1000, not '1001'"},
                      BadCase{{"--setting", "ping_target=1.2.3.256"}, "ping_target takes an IPv4"},
                      BadCase{{"--ad-server"}, "--ad-server needs a value"},
                      BadCase{{"--ad-server", "ftp://127.0.0.1/"}, "--ad-server: ad_server takes"},
                      BadCase{{"--ad-server", "market://details"}, "only http and https"},
                      BadCase{{"--ad-server", "http:///ads/"}, "no host"},
                      BadCase{{"--ad-server", "http://127.0.0.1/?unit="}, "a query or fragment"},
                      BadCase{{"--setting", "ad_server=127.0.0.1:8765"}, "ad_server takes an http"},
                      BadCase{{"--headless", "--scene", "Nowhere"}, "no scene named 'Nowhere'"},
                      BadCase{{"--mode", "7"}, "--mode takes 1 (free), 2 (driving test)"},
                      BadCase{{"--mode", "0"}, "or 4 (missions), not 0"},
                      BadCase{{"--mode", "-1"}, "or 4 (missions), not -1"},
                      BadCase{{"--headless", "--input", "/"}, "/: not a regular file"},
                      BadCase{{"--headless", "--input", "/dev/zero"}, "not a regular file"},
                      BadCase{{"--headless", "--record", "/no/such/folder/run.txt"},
                              "--record: cannot write /no/such/folder/run.txt"}));

// The number asked for is moved to the nearest level there is: mission 999 becomes 10, mission -5
// becomes 1 and driving test 999 becomes 3. The run still succeeds, the log names the number that
// was refused, and the saved choice is the level actually played.
TEST_F(RunGameTest, ALevelThatDoesNotExistIsPlayedAsTheNearestAndNeverSaved) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
    const char* saved;
  };
  const Case cases[] = {
      {{"--mode", "4", "--mission", "999"},
       "there is no mission 999 (1 to 10)",
       "SelectedMission=10\n"},
      {{"--mode", "4", "--mission", "-5"}, "there is no mission -5", "SelectedMission=1\n"},
      {{"--mode", "2", "--test", "999"},
       "there is no driving test 999 (1 to 3)",
       "SelectedDrivingTest=3\n"},
  };
  for (const auto& c : cases) {
    // Each case needs an empty folder because the saved list is compared whole: without this the
    // driving test case would also list the SelectedMission left by the case before it.
    fs::remove_all(dir);
    log.Clear();
    auto args = c.args;
    args.insert(args.end(), {"--headless", "--frames", "5", "--seed", "1"});
    EXPECT_EQ(Run(args), 0) << err.str();
    EXPECT_TRUE(log.Contains(engine::Severity::Error, c.said)) << c.said;
    EXPECT_EQ(Run({"--print-prefs"}), 0);
    EXPECT_EQ(out.str(), c.saved);
  }
}

// On Linux /dev/full opens normally and then fails every write for lack of space. This reaches the
// failure that shows up only once the run is under way, whereas a path in a folder that does not
// exist is refused up front with exit code 2.
TEST_F(RunGameTest, ARecordingThatCannotBeWrittenEndsTheRunWithAFailure) {
  const auto script = Script("0.1 click 10 10\n");
  EXPECT_EQ(
      Run({"--headless", "--seconds", "0.5", "--input", script.string(), "--record", "/dev/full"}),
      1);
  EXPECT_NE(err.str().find("/dev/full could not be written"), std::string::npos) << err.str();
}

// ---------------------------------------------------------------------------------------------
// One copy of the game per data folder.

TEST_F(RunGameTest, ASecondCopyOnTheSameDataFolderSaysSoAndTouchesNothing) {
  fs::create_directories(dir);
  engine::DataFolderLock::Outcome outcome{};
  std::string why;
  // The lock is held here by the test's own process, so the run below has to be turned away even
  // though both are in the same program.
  auto first = engine::DataFolderLock::Take(dir, outcome, why);
  ASSERT_TRUE(first) << why;

  EXPECT_EQ(Run({"--headless", "--frames", "5", "--set-pref", "Total_Coins=5"}), 3);
  EXPECT_NE(err.str().find("already running on the data folder " + dir.string()), std::string::npos)
      << err.str();
  // The refused run was also asked to save a preference. That no database appeared shows the lock
  // is tried before the store is opened.
  EXPECT_FALSE(fs::exists(dir / "prefs.db"));

  // Letting go of the lock object frees the folder, and the very same command then runs and saves
  // its coins.
  first.reset();
  EXPECT_EQ(Run({"--headless", "--frames", "5", "--set-pref", "Total_Coins=5"}), 0) << err.str();
  EXPECT_EQ(engine::OpenPrefsStore(dir)->GetInt("Total_Coins"), 5);
}

// The lock belongs to the process: another process holding it keeps this one out, and it is
// gone the moment that process is killed, with no stale file to clear by hand.
TEST_F(RunGameTest, AnotherProcessHoldsTheDataFolderUntilItIsKilled) {
  fs::create_directories(dir);
  // The child reports through this pipe once it has tried for the lock. The parent's read blocks
  // until then, so its own run cannot get to the folder first.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  // The child must never leave this block, or it would go on to run the rest of the test as a
  // second copy. It waits in the loop, still holding the lock, until it is killed.
  if (child == 0) {
    engine::DataFolderLock::Outcome outcome{};
    std::string why;
    auto held = engine::DataFolderLock::Take(dir, outcome, why);
    // A failed attempt is reported as well, so the parent is not left waiting on the pipe and
    // fails on the comparison with 'y' instead.
    const char byte = held ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    for (;;) ::pause();
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(byte, 'y');

  EXPECT_EQ(Run({"--headless", "--frames", "5"}), 3);
  EXPECT_FALSE(fs::exists(dir / "prefs.db"));

  ::kill(child, SIGKILL);
  int status = 0;
  // Sending the signal does not wait for the process to end. Only after waitpid returns is the
  // child certainly gone and its lock with it, so the last run must come after this.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(Run({"--headless", "--frames", "5"}), 0) << err.str();
}

TEST(CommandLineTest, PingTargetSetsItsSetting) {
  std::ostringstream err;
  const auto options = app::ParseCommandLine({"--ping-target", "127.0.0.1"}, err);
  ASSERT_TRUE(options) << err.str();
  // The option is a short way of writing a setting: it ends up in the same list of name and value
  // pairs and has no field of its own to check.
  ASSERT_EQ(options->settings.size(), 1u);
  EXPECT_EQ(options->settings[0],
            (std::pair<std::string, std::string>{"ping_target", "127.0.0.1"}));
}

// The option and the setting have different names, traffic against traffic_cars, and the value
// travels on as text, not as a number.
TEST(CommandLineTest, TrafficSetsItsSetting) {
  std::ostringstream err;
  const auto options = app::ParseCommandLine({"--traffic", "120"}, err);
  ASSERT_TRUE(options) << err.str();
  ASSERT_EQ(options->settings.size(), 1u);
  EXPECT_EQ(options->settings[0], (std::pair<std::string, std::string>{"traffic_cars", "120"}));
}

TEST_F(RunGameTest, HelpListsEveryOption) {
  EXPECT_EQ(Run({"--help"}), 0);
  for (const char* option : {"--headless", "--scene", "--mode", "--mission", "--test", "--seed",
                             "--data-dir", "--seconds", "--frames", "--input", "--record",
                             "--print-prefs", "--set-pref", "--setting", "--help"}) {
    EXPECT_NE(out.str().find(option), std::string::npos) << option;
  }
  EXPECT_NE(out.str().find("--ping-target A.B.C.D"), std::string::npos);
  // Walks the real table of settings, so one added there is checked here without touching this
  // test.
  for (const auto& s : engine::SettingTable()) {
    // The two spaces before and the line break after pin the name to a line of its own, so a
    // mention inside a sentence or a longer name does not count.
    EXPECT_NE(out.str().find("  " + std::string(s.name) + "\n"), std::string::npos) << s.name;
    EXPECT_NE(out.str().find(s.about), std::string::npos) << s.name;
  }
  EXPECT_NE(out.str().find("default: com.curbside.game"), std::string::npos);
}

// Each opened address is one log line, so a script can see what a button opened.
TEST_F(RunGameTest, HeadlessRunsSayWhatEachButtonOpened) {
  const auto script = Script(
      "0.3 button RateButton\n"
      "0.4 button MoreGamesButton\n"
      "0.5 button PrivacyButton\n");  // no policy address: the shipped policy, nothing opened
  EXPECT_EQ(Run({"--headless", "--scene", "_MainMenu", "--seconds", "1", "--setting",
                 "app_id=com.example.kerb", "--setting", "maker_name=Kerb & Co", "--input",
                 script.string()}),
            0);
  EXPECT_EQ(log.ErrorCount(), 0);
  // Three buttons are pressed but only two addresses may be opened, since the privacy button shows
  // the policy that comes with the game.
  EXPECT_EQ(log.Count(engine::Severity::Info, "opening "), 2);
  EXPECT_TRUE(
      log.Contains(engine::Severity::Info,
                   "opening https://play.google.com/store/apps/details?id=com.example.kerb"));
  // The maker name is percent-encoded: each space becomes %20 and the ampersand %26. Left as it
  // is, the ampersand would end the id parameter, and the store would be asked for "Kerb " only.
  EXPECT_TRUE(
      log.Contains(engine::Severity::Info,
                   "opening https://play.google.com/store/apps/developer?id=Kerb%20%26%20Co"));
}

TEST_F(RunGameTest, TheRatingDialogOpensThisGamesStorePage) {
  // The script calls the method directly, with no button in between. No app_id is given, so the
  // link carries the default package name.
  const auto script = Script("0.5 call GamePlayScript.Rate\n");
  EXPECT_EQ(Run({"--headless", "--mode", "1", "--seconds", "1", "--input", script.string()}), 0);
  EXPECT_EQ(log.Count(engine::Severity::Info, "opening "), 1);
  EXPECT_TRUE(
      log.Contains(engine::Severity::Info,
                   "opening https://play.google.com/store/apps/details?id=com.curbside.game"));
}

TEST(CommandLineTest, AdServerIsTheBaseOfEveryAdAddressAndALaterSettingWins) {
  std::ostringstream help, err;
  app::PrintUsage(help);
  EXPECT_NE(help.str().find("--ad-server URL"), std::string::npos);
  // The base is given here without a closing slash and further down with one. The addresses built
  // from it need exactly one slash before settings.json, promo and vast.
  const auto options = app::ParseCommandLine({"--ad-server", "http://127.0.0.1:8765"}, err);
  ASSERT_TRUE(options) << err.str();
  engine::Settings settings;
  // Set returns false for a value it refuses, so the assertion stops the test before it compares
  // addresses built from settings that were only partly applied.
  for (const auto& [name, value] : options->settings) ASSERT_TRUE(settings.Set(name, value));
  EXPECT_EQ(engine::RemoteSettingsAddress(settings), "http://127.0.0.1:8765/settings.json");
  EXPECT_EQ(engine::PromoDescriptorAddress(settings),
            "http://127.0.0.1:8765/promo/descriptor.json");
  EXPECT_EQ(engine::VastAddress(settings, "interstitial"),
            "http://127.0.0.1:8765/vast/interstitial.xml");

  // Both options become entries for ad_server in one list. Applying the entries in order is what
  // lets the later one replace the address from --ad-server.
  const auto overridden = app::ParseCommandLine(
      {"--ad-server", "http://127.0.0.1:8765/", "--setting", "ad_server="}, err);
  ASSERT_TRUE(overridden) << err.str();
  engine::Settings offline;
  for (const auto& [name, value] : overridden->settings) ASSERT_TRUE(offline.Set(name, value));
  EXPECT_EQ(engine::RemoteSettingsAddress(offline), "");
}

// A start reads the copy kept in its data folder; a damaged one costs a line and no more.
TEST_F(RunGameTest, AStartReadsTheKeptRemoteSettingsAndFetchesOnlyWithAnAdServer) {
  fs::create_directories(dir);
  std::ofstream(dir / "remote_settings.json") << "{ damaged";
  // The server is already up during the first run, which is not told its address. The zero hits
  // checked below therefore come from the run not asking, not from there being nothing to answer.
  testing_support::HttpServer server;
  server.Add("/settings.json", R"({"AdPriority0": 2})");
  EXPECT_EQ(Run({"--headless", "--seconds", "1"}), 0);
  // Exactly one error is allowed, and the exit code is still 0: a damaged copy must not stop the
  // game from starting.
  EXPECT_EQ(log.ErrorCount(), 1);
  EXPECT_TRUE(log.Contains(engine::Severity::Error, "remote_settings.json is not JSON"));
  EXPECT_EQ(server.Hits("/settings.json"), 0);

  // A long run by its own clock, so the loopback fetch has long come back before it ends.
  log.Clear();
  EXPECT_EQ(Run({"--headless", "--seconds", "300", "--ad-server", server.Url("/")}), 0);
  // One request for the whole run of 300 seconds: the settings are fetched once, not again and
  // again.
  EXPECT_EQ(server.Hits("/settings.json"), 1);
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "took " + server.Url("/settings.json")));
  std::ifstream kept(dir / "remote_settings.json");
  // The damaged copy has been replaced by the served text, byte for byte, ready for the next
  // start. The empty braces make the end-of-stream iterator, so the file is read to its end.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), R"({"AdPriority0": 2})");
}

// A scene that asks for the next one in its first frame: the next is built as that frame
// ends and drawn from the frame after.
bool OffscreenContextOpens(std::string& error) {
  // Opens a small window only to learn whether this machine can, so that tests skip, not fail,
  // where it cannot. The window is a temporary and closes again before the function returns.
  engine::WindowOptions probe;
  probe.width = 64;
  probe.height = 36;
  probe.offscreen = true;
  return engine::Window::Open(probe, error) != nullptr;
}

class LoadsNext final : public engine::Component {
 public:
  std::string next;

 protected:
  void Update() override {
    // The exchange empties the name as it hands it over, so the scene is requested once even if
    // Update is called again before this object goes away.
    if (!next.empty()) world().LoadScene(std::exchange(next, {}));
  }
};

TEST(WindowRunStats, EachSceneIsStampedAtTheFrameThatDrawsItAndTheLongestFrameIsNamed) {
  if (std::string error; !OffscreenContextOpens(error)) {
    GTEST_SKIP() << "no offscreen OpenGL ES 3.0 context: " << error;
  }
  engine::LogCapture log;
  engine::World world;
  world.scenes().AddSimple("Street", [](engine::World& w) {
    w.CreateObject("Asker").AddComponent<LoadsNext>().next = "Square";
  });
  world.scenes().AddSimple("Square", [](engine::World& w) { w.CreateObject("Fountain"); });
  world.LoadScene("Street");
  app::Options options;
  options.width = 64;
  options.height = 36;
  options.screenshot =
      (fs::temp_directory_path() / ("curbside-stamps-" + std::to_string(::getpid()) + ".png"))
          .string();
  // Three frames are enough: Street is drawn in frame 0 and Square in frames 1 and 2.
  options.frames = 3;
  options.stats = true;
  std::ostringstream out, err;
  auto run = app::WindowRun::Open(options, world, err);
  ASSERT_NE(run, nullptr) << err.str();
  run->AddRenderer(world);
  EXPECT_EQ(run->Run(world, out, err, std::chrono::steady_clock::now()), 0) << err.str();
  fs::remove(*options.screenshot);
  const std::string stats = out.str();
  EXPECT_NE(stats.find("first frame of Street: "), std::string::npos) << stats;
  // The text searched for runs from the end of Street's line into the start of Square's, which
  // checks the frame number and the order of the two lines in one go.
  EXPECT_NE(stats.find(" ms after launch (frame 0)\nfirst frame of Square: "), std::string::npos)
      << stats;
  EXPECT_NE(stats.find(" ms after launch (frame 1)\n"), std::string::npos) << stats;
  EXPECT_NE(stats.find("longest frame: "), std::string::npos) << stats;
}

// Street for one frame, then Square, whose frames after its first are its own longest.
TEST(WindowRunStats, EachShowingNamesItsLongestFrameAfterTheFirstAndUntilSceneEndsAtIt) {
  if (std::string error; !OffscreenContextOpens(error)) {
    GTEST_SKIP() << "no offscreen OpenGL ES 3.0 context: " << error;
  }
  engine::LogCapture log;
  // Each call builds a new world, so the second run starts in Street again. The exit code is
  // returned, and the output and error text are joined in stats, where the checks find both
  // figures and complaints.
  const auto run = [](std::optional<std::string> until, int frames, std::string& stats) {
    engine::World world;
    world.scenes().AddSimple("Street", [](engine::World& w) {
      w.CreateObject("Asker").AddComponent<LoadsNext>().next = "Square";
    });
    world.scenes().AddSimple("Square", [](engine::World& w) { w.CreateObject("Fountain"); });
    world.LoadScene("Street");
    app::Options options;
    options.width = 64;
    options.height = 36;
    options.screenshot =
        (fs::temp_directory_path() / ("curbside-until-" + std::to_string(::getpid()) + ".png"))
            .string();
    options.frames = frames;
    options.stats = true;
    options.untilScene = until;
    std::ostringstream out, err;
    auto window = app::WindowRun::Open(options, world, err);
    EXPECT_NE(window, nullptr) << err.str();
    // ASSERT macros return without a value and cannot be used in a lambda that returns a code, so
    // the failed case is left by hand with -1, which none of the callers expects.
    if (!window) return -1;
    window->AddRenderer(world);
    const int code = window->Run(world, out, err, std::chrono::steady_clock::now());
    fs::remove(*options.screenshot);
    stats = out.str() + err.str();
    return code;
  };

  std::string stats;
  // Of the five frames, 0 belongs to Street, 1 is Square's first, and 2, 3 and 4 are left to
  // compete for Square's longest.
  ASSERT_EQ(run(std::nullopt, 5, stats), 0) << stats;
  EXPECT_NE(stats.find("frames: 5\n"), std::string::npos) << stats;
  EXPECT_NE(stats.find("longest frame of Street after its first: none\n"), std::string::npos)
      << stats;
  const std::string square = "longest frame of Square after its first: ";
  const size_t at = stats.find(square);
  ASSERT_NE(at, std::string::npos) << stats;
  // "(frame 2)" has nine characters, so ten take in the line break too and rule out a number with
  // more digits.
  const std::string frame = stats.substr(stats.find("(frame ", at), 10);
  // Which of the three took longest depends on the machine, so any of them is accepted.
  EXPECT_TRUE(frame == "(frame 2)\n" || frame == "(frame 3)\n" || frame == "(frame 4)\n")
      << "a frame of Square after frame 1: " << stats;
  // Each showing's first frame, left out of its longest, has its own line.
  for (const char* scene : {"Street", "Square"}) {
    const std::string took = std::string("first frame of ") + scene + " took ";
    const size_t tookAt = stats.find(took);
    ASSERT_NE(tookAt, std::string::npos) << stats;
    double tookMs = -1;
    EXPECT_EQ(std::sscanf(stats.c_str() + tookAt + took.size(), "%lf ms\n", &tookMs), 1) << stats;
    EXPECT_GE(tookMs, 0) << stats;
  }

  // The limit is 50 frames, but the run stops when Square is first drawn: frame 0 is Street, frame
  // 1 is Square, two in all. Square then has no frame after its first, hence the "none" below.
  ASSERT_EQ(run("Square", 50, stats), 0) << "the screenshot is of Square's first frame: " << stats;
  EXPECT_NE(stats.find("frames: 2\n"), std::string::npos) << stats;
  EXPECT_NE(stats.find("longest frame of Square after its first: none\n"), std::string::npos)
      << stats;
  // The frame it ended on is timed from process start, on the boot clock too.
  const std::string drawn = "first drawn frame of Square: ";
  const size_t drawnAt = stats.find(drawn);
  ASSERT_NE(drawnAt, std::string::npos) << stats;
  double ms = -1, boot = -1;
  ASSERT_EQ(std::sscanf(stats.c_str() + drawnAt + drawn.size(),
                        "%lf ms after process start (boot clock %lf s)", &ms, &boot),
            2)
      << stats;
  EXPECT_GT(ms, 0) << stats;
  // The first figure is in milliseconds and the boot clock in seconds, so it is divided by 1000
  // before the two are compared.
  EXPECT_GT(boot, ms / 1000) << "the process started after boot: " << stats;

  // A scene name that was never registered is treated like a bad command line, with exit code 2,
  // and does not simply run out its frames.
  EXPECT_EQ(run("Nowhere", 5, stats), 2);
  EXPECT_NE(stats.find("--until-scene: no scene named 'Nowhere'"), std::string::npos) << stats;
}

}  // namespace
