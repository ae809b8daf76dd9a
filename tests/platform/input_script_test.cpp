/*
 * Tests scripted input from text to effect: parsing and loading scripts, playing them into a
 * World, and recording live input into a script that replays the same way. The parser turns good
 * lines into InputActions and logs bad ones under their line number. A player is added to a world
 * as a system and, as frames pass, plays the actions whose unscaled time has been reached. A
 * recorder writes the input it sees to a file, which is loaded again after the recorder is gone.
 * Where a LogCapture is created matters, as error counts start from there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/input_script.h"
#include "platform/ui.h"
#include "support/frames.h"

using namespace engine;
using testing_support::kFrame;
using testing_support::StepFrames;

namespace {

using Kind = InputAction::Kind;

// True when some error line of `cap` is about `line` and says `text`.
bool HasLineError(const LogCapture& cap, int line, std::string_view text) {
  const std::string prefix = "line " + std::to_string(line) + ":";
  for (const auto& l : cap.lines()) {
    if (l.severity == Severity::Error && l.component == "Input" && l.message.starts_with(prefix) &&
        l.message.find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Builds the path only; neither the file nor its directories are created, which lets tests name
// places that do not exist.
std::string TempPath(const std::string& name) {
  return (std::filesystem::path(::testing::TempDir()) / name).string();
}

// ---------------------------------------------------------------- parsing

InputAction Expect(double time, Kind kind) {
  InputAction a;
  a.time = time;
  a.kind = kind;
  a.line = 1;
  return a;
}
InputAction KeyAt(double time, Key key, bool down) {
  auto a = Expect(time, Kind::Key);
  a.key = key;
  a.down = down;
  return a;
}
InputAction ClickAt(double time, Vec2 point) {
  auto a = Expect(time, Kind::Click);
  a.point = point;
  return a;
}
// An absent argument is kept apart from 0 here, although a call played without one passes 0 to its
// handler.
InputAction NamedAt(double time, Kind kind, std::string name,
                    std::optional<int> argument = std::nullopt) {
  auto a = Expect(time, kind);
  a.name = std::move(name);
  a.argument = argument;
  return a;
}

// The cases also pin the loose parts of the format: tabs and repeated spaces separate words, a
// trailing carriage return or comment is dropped, and key names match in lower case too, as
// `space` does.
TEST(InputScriptParse, ReadsEachKindOfLine) {
  const std::vector<std::pair<const char*, InputAction>> cases = {
      {"0.5  key W down", KeyAt(0.5, Key::W, true)},
      {"0.5 key space up   # let go", KeyAt(0.5, Key::Space, false)},
      {"\t4.25\tkey Return down\r", KeyAt(4.25, Key::Return, true)},
      {"2 click 640 360", ClickAt(2, {640, 360})},
      {"2 click 0.5 719.75", ClickAt(2, {0.5f, 719.75f})},
      {"2.5 button Play", NamedAt(2.5, Kind::Button, "Play")},
      {"2.5 button Play Again  # spaces are part of the name",
       NamedAt(2.5, Kind::Button, "Play Again")},
      {"3.0 call GamePlayScript.StartTimer 5",
       NamedAt(3, Kind::Call, "GamePlayScript.StartTimer", 5)},
      {"0 call GamePlayScript.Pause", NamedAt(0, Kind::Call, "GamePlayScript.Pause")},
      {"0 call Car.Steer -2", NamedAt(0, Kind::Call, "Car.Steer", -2)},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    LogCapture cap;
    const auto script = InputScript::Parse(text);
    EXPECT_EQ(cap.ErrorCount(), 0);
    ASSERT_EQ(script.actions().size(), 1u);
    const InputAction& a = script.actions().front();
    EXPECT_DOUBLE_EQ(a.time, want.time);
    EXPECT_EQ(a.kind, want.kind);
    EXPECT_EQ(a.line, want.line);
    EXPECT_EQ(a.key, want.key);
    EXPECT_EQ(a.down, want.down);
    EXPECT_EQ(a.point, want.point);
    EXPECT_EQ(a.name, want.name);
    EXPECT_EQ(a.argument, want.argument);
  }
}

// Good lines are mixed in between the bad ones, so an error that swallowed its neighbour or upset
// the line count would show.
TEST(InputScriptParse, EachBadLineIsReportedByNumberAndTheRestIsKept) {
  struct BadLine {
    const char* text;
    const char* complaint;
  };
  // The complaint is a fragment of the expected message, so wording around it may change. Note
  // that `Key` is refused: action words are case-sensitive, unlike key names.
  const std::vector<BadLine> bad = {
      {"abc key W down", "bad time"},
      {"nan key W down", "bad time"},
      {"1s key W down", "bad time"},
      {"-1 key W down", "negative time"},
      {"1.0", "nothing to do"},
      {"1.0 jump", "unknown action"},
      {"1.0 Key W down", "unknown action"},
      {"1.0 key Foo down", "unknown key"},
      {"1.0 key W", "down or up"},
      {"1.0 key W press", "down or up"},
      {"1.0 key W down now", "key takes"},
      {"1.0 click 10", "click takes"},
      {"1.0 click 10 x", "bad point"},
      {"1.0 click 1 2 3", "click takes"},
      {"1.0 button   # a comment is no name", "button takes"},
      {"1.0 call", "call takes"},
      {"1.0 call NoDot", "Type.Method"},
      {"1.0 call .Method", "Type.Method"},
      {"1.0 call A.B x", "bad integer"},
      {"1.0 call A.B 1.5", "bad integer"},
      {"1.0 call A.B 1 2", "call takes"},
  };
  // A comment, a blank line, then each bad line followed by a good one.
  std::string text = "# recorded by hand\n\n";
  int line = 2;
  std::vector<int> badLineNumbers;
  std::vector<int> goodLineNumbers;
  for (const auto& b : bad) {
    text += std::string(b.text) + "\n";
    badLineNumbers.push_back(++line);
    text += "0.1 key A down\n";
    goodLineNumbers.push_back(++line);
  }

  LogCapture cap;
  const auto script = InputScript::Parse(text);
  EXPECT_EQ(cap.ErrorCount(), static_cast<int>(bad.size()));
  EXPECT_EQ(script.badLines(), static_cast<int>(bad.size()));
  for (size_t i = 0; i < bad.size(); ++i) {
    EXPECT_TRUE(HasLineError(cap, badLineNumbers[i], bad[i].complaint))
        << "line " << badLineNumbers[i] << " '" << bad[i].text << "' should say "
        << bad[i].complaint;
  }
  // The good lines share the time 0.1, so they must come out in file order.
  std::vector<int> kept;
  for (const auto& a : script.actions()) kept.push_back(a.line);
  EXPECT_EQ(kept, goodLineNumbers);
}

TEST(InputScriptLoad, ReadsAFileAndNamesAMissingOne) {
  const std::string path = TempPath("load_test.script");
  {
    // The inner block closes the stream, so its contents are on disk before Load reads them.
    std::ofstream out(path);
    out << "0 key W down\r\n1 button Go\r\n";
  }
  LogCapture cap;
  const auto script = InputScript::Load(path);
  ASSERT_TRUE(script.has_value());
  ASSERT_EQ(script->actions().size(), 2u);
  EXPECT_EQ(script->actions()[1].name, "Go");
  EXPECT_EQ(script->actions()[1].line, 2);
  EXPECT_EQ(cap.ErrorCount(), 0);

  // The directory is missing as well as the file, and the logged error must carry the full path.
  const std::string missing = TempPath("no_such_dir/missing.script");
  EXPECT_FALSE(InputScript::Load(missing).has_value());
  EXPECT_EQ(cap.ErrorCount(), 1);
  EXPECT_TRUE(cap.Contains(Severity::Error, missing));
}

// Each of these would either hang the game reading forever or quietly play nothing.
TEST(InputScriptLoad, RefusesWhatIsNotAReadableFileOfAPlayableSize) {
  const std::string dir = TempPath("load_dir.d");
  std::filesystem::create_directories(dir);
  const std::string big = TempPath("load_big.script");
  {
    std::ofstream out(big, std::ios::binary);
    const std::string comment = "# " + std::string(1022, 'x') + "\n";
    // Writes on while the bytes so far are at or below the cap, so the file ends above it by at
    // most one 1025-byte line. Comment lines keep the contents valid, leaving size as the sole
    // reason to refuse.
    for (size_t n = 0; n <= InputScript::kMaxBytes; n += comment.size()) out << comment;
  }
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {dir, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {big, "larger than 16 MiB"},
  };
  for (const auto& c : cases) {
    // The reason comes back through the error argument, and must name the path as well as the
    // cause.
    std::string error;
    EXPECT_FALSE(InputScript::Load(c.path, &error).has_value()) << c.path;
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }

  // Right at the cap is still a script.
  std::filesystem::resize_file(big, InputScript::kMaxBytes);
  std::string error;
  EXPECT_TRUE(InputScript::Load(big, &error).has_value()) << error;
  std::filesystem::remove(big);
}

// ---------------------------------------------------------------- playing

// Frames after which each key is first seen down, keyed by key.
std::map<Key, uint64_t> FramesOfKeyDowns(World& world, const std::vector<Key>& keys, int frames) {
  std::map<Key, uint64_t> seen;
  for (int i = 0; i < frames; ++i) {
    world.Frame(kFrame);
    for (Key k : keys) {
      if (world.input().GetKeyDown(k) && !seen.contains(k)) seen[k] = world.time().frameCount;
    }
  }
  return seen;
}

class InputScriptTiming : public ::testing::TestWithParam<double> {};

// Scale 0 is the telling case: scaled time stands still, yet the actions must land in the same
// frames, so a script can work a paused game. D and E fall on exact frame ends, where rounding of
// 1/60 must not push them into the next frame.
TEST_P(InputScriptTiming, ActionsLandInTheFrameTheirTimeIsReachedWhateverTheTimeScale) {
  World world;
  world.SetTimeScale(GetParam());
  // Frame k ends at k/60 s of unscaled time.
  InputScriptPlayer player(
      InputScript::Parse("0 key A down\n"
                         "0.0166 key B down\n"  // just before frame 1 ends
                         "0.017 key C down\n"   // just after: frame 2
                         "0.5 key D down\n"     // exactly frame 30
                         "1 key E down\n"       // exactly frame 60
                         "0.9 key F down\n"));  // out of order is fine
  world.AddSystem(&player);
  // One frame more than E needs; F at 0.9 s is frame 54, as 54/60 = 0.9.
  const auto seen = FramesOfKeyDowns(world, {Key::A, Key::B, Key::C, Key::D, Key::E, Key::F}, 61);
  EXPECT_EQ(seen,
            (std::map<Key, uint64_t>{
                {Key::A, 1}, {Key::B, 1}, {Key::C, 2}, {Key::D, 30}, {Key::E, 60}, {Key::F, 54}}));
  EXPECT_TRUE(player.finished());
}

INSTANTIATE_TEST_SUITE_P(TimeScales, InputScriptTiming, ::testing::Values(1.0, 0.0, 3.0));

// GetKeyDown and GetKeyUp report the change in its own frame, while GetKey stays true in between.
// The player counts as finished only once the release has played.
TEST(InputScriptPlayer, KeysHoldUntilReleased) {
  World world;
  InputScriptPlayer player(InputScript::Parse("0 key W down\n0.1 key W up\n"));
  world.AddSystem(&player);
  world.Frame(kFrame);
  EXPECT_TRUE(world.input().GetKeyDown(Key::W));
  StepFrames(world, 4);  // 5/60 s
  EXPECT_TRUE(world.input().GetKey(Key::W));
  EXPECT_FALSE(world.input().GetKeyDown(Key::W));
  EXPECT_FALSE(player.finished());
  world.Frame(kFrame);  // 6/60 = 0.1
  EXPECT_TRUE(world.input().GetKeyUp(Key::W));
  EXPECT_FALSE(world.input().GetKey(Key::W));
  EXPECT_TRUE(player.finished());
}

// Receives scripted calls by name through the handler table and keeps their arguments in order, so
// a test sees both how many came and what they carried.
class Probe final : public Component {
 public:
  void Hit(int value) { hits.push_back(value); }
  std::vector<int> hits;
};

// Lives only so that a handler can find nothing live of its type.
class Absent final : public Component {
 public:
  void Ping() {}
};

// Each failing line fails for its own reason: no such object, no bound handler, a button not
// interactable, an inactive object, an object without a Button, and a bound handler with no live
// component. Working lines stand among them to show that the run goes on.
TEST(InputScriptPlayer, FailedButtonsAndCallsAreLoggedAndTheRunGoesOn) {
  World world;
  world.handlers().Bind("Probe", "Hit", &Probe::Hit);
  world.handlers().Bind("Absent", "Ping", &Absent::Ping);
  auto& probe = world.CreateObject("Probe").AddComponent<Probe>();
  int goClicks = 0;
  world.CreateObject("Go").AddComponent<Button>().AddListener([&] { ++goClicks; });
  world.CreateObject("Locked").AddComponent<Button>().interactable = false;
  auto& hidden = world.CreateObject("Hidden");
  hidden.AddComponent<Button>();
  hidden.SetActive(false);
  world.CreateObject("Plain");

  InputScriptPlayer player(
      InputScript::Parse("0 button Missing\n"      // 1
                         "0 call Probe.Hit 7\n"    // 2
                         "0.1 call Nobody.Here\n"  // 3
                         "0.1 button Locked\n"     // 4
                         "0.1 button Hidden\n"     // 5
                         "0.1 button Plain\n"      // 6
                         "0.2 call Probe.Hit\n"    // 7
                         "0.2 button Go\n"         // 8
                         "0.3 call Absent.Ping\n"  // 9
                         "0.4 key W down\n"));     // 10
  world.AddSystem(&player);
  LogCapture cap;
  StepFrames(world, 24);  // to 0.4 s
  EXPECT_TRUE(player.finished());
  EXPECT_EQ(probe.hits, (std::vector<int>{7, 0}));
  EXPECT_EQ(goClicks, 1);
  // 0.4 s is frame 24, the last one stepped, so the key press is still fresh here.
  EXPECT_TRUE(world.input().GetKeyDown(Key::W));

  EXPECT_EQ(cap.ErrorCount(), 6);
  EXPECT_TRUE(HasLineError(cap, 1, "Missing"));
  EXPECT_TRUE(HasLineError(cap, 3, "Nobody.Here"));
  EXPECT_TRUE(HasLineError(cap, 4, "Locked"));
  EXPECT_TRUE(HasLineError(cap, 5, "Hidden"));
  EXPECT_TRUE(HasLineError(cap, 6, "Plain"));
  EXPECT_TRUE(HasLineError(cap, 9, "Absent.Ping"));
}

TEST(InputScriptPlayer, ButtonPicksTheLiveOneAmongObjectsOfTheSameName) {
  World world;
  auto& off = world.CreateObject("Ok").AddComponent<Button>();
  // Disables the component and leaves its object active, so the search must look at the button's
  // own state and pass over the older one without logging an error.
  off.SetEnabled(false);
  int clicks = 0;
  world.CreateObject("Ok").AddComponent<Button>().AddListener([&] { ++clicks; });
  InputScriptPlayer player(InputScript::Parse("0 button Ok\n"));
  world.AddSystem(&player);
  LogCapture cap;
  world.Frame(kFrame);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(cap.ErrorCount(), 0);
}

// Of live buttons of one name the oldest takes the press, even when it has been away.
TEST(InputScriptPlayer, ButtonPressesTheOldestLiveButtonOfThatName) {
  World world;
  std::vector<std::string> clicks;
  auto& first = world.CreateObject("Ok").AddComponent<Button>();
  first.AddListener([&] { clicks.push_back("first"); });
  world.CreateObject("Ok").AddComponent<Button>().AddListener([&] { clicks.push_back("second"); });
  // Away for the first press, so the younger button takes it. Once active again it wins the
  // second, which shows that age goes by creation and not by activation.
  first.gameObject().SetActive(false);
  InputScriptPlayer player(InputScript::Parse("0 button Ok\n0.1 button Ok\n"));
  world.AddSystem(&player);
  world.Frame(kFrame);
  first.gameObject().SetActive(true);
  StepFrames(world, 6);
  EXPECT_EQ(clicks, (std::vector<std::string>{"second", "first"}));
}

// Out of order in the file: each plays in the frame its time is reached, and those due in one
// frame play in the order of the file.
TEST(InputScriptPlayer, ActionsDueTogetherPlayInFileOrder) {
  World world;
  std::vector<std::string> clicks;
  for (const char* name : {"A", "B", "C"}) {
    // `name` is captured by value because the loop variable is gone by the time a click arrives.
    world.CreateObject(name).AddComponent<Button>().AddListener(
        [&clicks, name] { clicks.push_back(name); });
  }
  InputScriptPlayer player(
      InputScript::Parse("0.045 button C\n0.01 button B\n0.5 button A\n0.04 button A\n"));
  world.AddSystem(&player);
  // Frame 1 ends at about 0.0167 s, past 0.01 but short of 0.04, so B plays alone.
  world.Frame(kFrame);
  EXPECT_EQ(clicks, (std::vector<std::string>{"B"}));
  StepFrames(world, 2);  // to 0.05 s: C and the first A come due in this frame
  // Frame 2 ends at 0.033 s and frame 3 at 0.05 s, so 0.045 and 0.04 come due together. C goes
  // first although its time is later, because its line stands first.
  EXPECT_EQ(clicks, (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_FALSE(player.finished());
  // 3 + 27 = 30 frames, which is 0.5 s, the time of the second A.
  StepFrames(world, 27);
  EXPECT_EQ(clicks, (std::vector<std::string>{"B", "C", "A", "A"}));
  EXPECT_TRUE(player.finished());
}

// `name` becomes part of the test's name, so it must be unique and made of letters and digits.
struct Order {
  const char* name;
  bool playerFirst;
  bool playerRoutes;  // the player is given the world's UiEvents
};

class InputScriptClicks : public ::testing::TestWithParam<Order> {};

// The player may run before or after the UI. Running after it, the player is given the UiEvents so
// that the click still lands in its own frame; running before it with the same pointer, the click
// must not be delivered twice.
TEST_P(InputScriptClicks, ReachTheButtonOnceInTheirFrame) {
  const Order& o = GetParam();
  World world;
  UiEvents ui;
  InputScriptPlayer player(InputScript::Parse("0.05 click 50 50\n"),
                           o.playerRoutes ? &ui : nullptr);
  if (o.playerFirst) world.AddSystem(&player);
  world.AddSystem(&ui);
  if (!o.playerFirst) world.AddSystem(&player);

  auto& target = world.CreateObject("Target");
  auto& rt = target.AddComponent<RectTransform>();
  // With anchors and pivot at zero the rectangle is placed from the origin, and the click at 50,
  // 50 must hit it there.
  rt.anchorMin = rt.anchorMax = rt.pivot = Vec2(0);
  std::vector<uint64_t> clickFrames;
  target.AddComponent<Button>().AddListener(
      [&] { clickFrames.push_back(world.time().frameCount); });

  StepFrames(world, 5);
  // 0.05 s is frame 3. A single entry rules out both a second delivery and a late one.
  EXPECT_EQ(clickFrames, (std::vector<uint64_t>{3}));
  // A scripted click is press and release in one, so it must not leave the pointer held.
  EXPECT_FALSE(world.input().pointerHeld());
}

INSTANTIATE_TEST_SUITE_P(Orders, InputScriptClicks,
                         ::testing::Values(Order{"PlayerBeforeUi", true, false},
                                           Order{"PlayerBeforeUiAndRouting", true, true},
                                           Order{"PlayerAfterUiAndRouting", false, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------- recording

// Plays a fixed set of hands-on actions, frame by frame, as the window back-end would.
class Hands final : public WorldSystem {
 public:
  void PollInput(World& world) override {
    // Steps are keyed by frame number; frames without an entry pass with no input.
    auto it = steps.find(world.time().frameCount);
    if (it != steps.end()) it->second(world);
  }
  std::map<uint64_t, std::function<void(World&)>> steps;
};

// Everything game code could have seen each frame, in one comparable list.
class Observer final : public WorldSystem {
 public:
  // Reads Input in the render phase, after the systems have polled, so it sees the frame's
  // complete input whatever order they were added in.
  void Render(World& world) override {
    const auto frame = std::to_string(world.time().frameCount) + " ";
    const Input& in = world.input();
    for (int k = 1; k < static_cast<int>(Key::Count); ++k) {
      const Key key = static_cast<Key>(k);
      // Lists a key just in frames where it changed. Down, up and held are written separately, so
      // a tap reads `down up` and a release followed by a new press reads `down up held`.
      if (in.GetKeyDown(key) || in.GetKeyUp(key)) {
        seen.push_back(frame + std::string(KeyName(key)) + (in.GetKeyDown(key) ? " down" : "") +
                       (in.GetKeyUp(key) ? " up" : "") + (in.GetKey(key) ? " held" : ""));
      }
    }
    for (Vec2 p : in.clicksThisFrame()) {
      char buf[64];
      // Nine significant digits are enough to tell any two different floats apart, so a coordinate
      // changed by recording would show.
      std::snprintf(buf, sizeof buf, "click %.9g %.9g", p.x, p.y);
      seen.push_back(frame + buf);
    }
  }
  std::vector<std::string> seen;
};

class InputRecording : public ::testing::TestWithParam<double> {};

// Runs the same actions twice, once by hand with a recorder and once from the recorded file, and
// compares what the observers saw. The first world sits in its own block so that the recorder is
// destroyed, and its file complete, before Load.
TEST_P(InputRecording, ReplaysIntoTheSameFrames) {
  const double dt = GetParam();
  // The frame rate is part of the file name, which keeps the parameterised runs from sharing a
  // recording.
  const std::string path =
      TempPath("recording_" + std::to_string(static_cast<int>(1 / dt)) + ".script");

  std::vector<std::string> original;
  {
    World world;
    world.handlers().Bind("Probe", "Hit", &Probe::Hit);
    auto& probe = world.CreateObject("Probe").AddComponent<Probe>();
    Hands hands;
    InputRecorder recorder(path);
    Observer observer;
    world.AddSystem(&recorder);  // before the hands: it must not matter
    world.AddSystem(&hands);
    world.AddSystem(&observer);
    ASSERT_TRUE(recorder.isOpen());
    auto& in = world.input();
    // The steps pick the awkward cases: a tap within one frame, a key released and pressed again,
    // two keys changing together, two clicks in one frame, and fractional coordinates.
    hands.steps = {
        {1, [&](World&) { in.PressKey(Key::W); }},
        {3,
         [&](World&) {
           in.PressKey(Key::Space);
           in.ReleaseKey(Key::Space);
         }},
        {5,
         [&](World&) {
           in.Click({640.25f, 359.75f});
         }},
        {7,
         [&](World&) {
           in.ReleaseKey(Key::W);  // up, then down again
           in.PressKey(Key::W);
         }},
        {8,
         [&](World& w) {
           probe.Hit(3);  // something Input does not show, recorded by hand
           // Replay reaches Hit through the handler bound in the second world, so both the name
           // and the argument must survive the file.
           recorder.RecordLine(w, "call Probe.Hit 3");
         }},
        {12,
         [&](World&) {
           in.ReleaseKey(Key::W);
           in.PressKey(Key::Left);
         }},
        {13,
         [&](World&) {
           in.Click({0, 0});
           in.Click({1280, 720});
         }},
        {20, [&](World&) { in.ReleaseKey(Key::Left); }},
    };
    StepFrames(world, 25, dt);
    original = observer.seen;
    // The call count is added by hand because the observer sees nothing but input.
    original.push_back("probe " + std::to_string(probe.hits.size()));
  }
  // The frame where W went up and down again made it into the run.
  ASSERT_NE(std::find(original.begin(), original.end(), "7 W down up held"), original.end());

  LogCapture cap;
  const auto script = InputScript::Load(path);
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(cap.ErrorCount(), 0);

  World world;
  world.handlers().Bind("Probe", "Hit", &Probe::Hit);
  auto& probe = world.CreateObject("Probe").AddComponent<Probe>();
  InputScriptPlayer player(*script);
  Observer observer;
  world.AddSystem(&player);
  world.AddSystem(&observer);
  StepFrames(world, 25, dt);
  auto replayed = observer.seen;
  replayed.push_back("probe " + std::to_string(probe.hits.size()));
  EXPECT_EQ(replayed, original);
  EXPECT_EQ(probe.hits, (std::vector<int>{3}));
  EXPECT_TRUE(player.finished());
}

// The script keeps whole milliseconds, which is fine enough here. At 1/144 s, frame 5 ends at
// 0.0347 and is written as 0.034, still later than the end of frame 4 at 0.0278, so it replays in
// frame 5.
INSTANTIATE_TEST_SUITE_P(FrameRates, InputRecording,
                         ::testing::Values(1.0 / 60, 1.0 / 30, 1.0 / 144));

// Rounding down keeps an action in its frame: 1/60 s written as 0.017 would replay in frame 2. A
// value a hair under a whole millisecond counts as that millisecond, and negative times become
// zero.
TEST(InputRecorderTimes, AreRoundedDownToWholeMilliseconds) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0.000"},      {1.0 / 60, "0.016"}, {0.5, "0.500"}, {0.49999999999999994, "0.500"},
      {0.5009, "0.500"}, {61.25, "61.250"},   {-1, "0.000"},
  };
  for (const auto& [t, text] : cases) EXPECT_EQ(InputRecorder::FormatTime(t), text) << t;
}

// The capture is made before the recorder, whose constructor tries the path. The line and the
// frames after it must add no further error.
TEST(InputRecorderFile, AnUnwritablePathIsReportedOnce) {
  LogCapture cap;
  const std::string path = TempPath("no_such_dir/out.script");
  World world;
  InputRecorder recorder(path);
  world.AddSystem(&recorder);
  EXPECT_FALSE(recorder.isOpen());
  recorder.RecordLine(world, "button Go");
  StepFrames(world, 2);
  EXPECT_EQ(cap.ErrorCount(), 1);
  EXPECT_TRUE(cap.Contains(Severity::Error, path));
}

TEST(InputRecorderFile, AFailedWriteIsReportedOnceAndRecordingStops) {
  LogCapture cap;
  World world;
  InputRecorder recorder("/dev/full");  // opens, then every write meets a full disk
  world.AddSystem(&recorder);
  ASSERT_TRUE(recorder.isOpen());
  // Stepping frames after each line gives buffered output a chance to reach the device. Three
  // rounds must still leave one report.
  for (int i = 0; i < 3; ++i) {
    recorder.RecordLine(world, "button Go");
    StepFrames(world, 2);
  }
  EXPECT_TRUE(recorder.writeFailed());
  EXPECT_EQ(cap.Count(Severity::Error, "/dev/full"), 1);
}

}  // namespace
