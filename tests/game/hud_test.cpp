/*
 * Steps small hand-built worlds through exact numbers of frames and checks what the on-screen
 * pieces show after each: the coin count, the typed text, the blackout, the tilting controls, the
 * mini-map and the drive button. Panels that start work on being shown are built hidden, given
 * their settings, and then activated, so the first frame is known. Times are counted in frames of
 * 1/60 s, which is why 3 frames make a typing step and 300 end the blackout. The fixtures share a
 * base holding the world, and one mini-map test runs in a loaded level instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_manager.h"
#include "game/auto_text.h"
#include "game/blackout.h"
#include "game/city_map.h"
#include "game/coins_text.h"
#include "game/gameplay_fixture.h"
#include "game/keyboard_controls.h"
#include "game/road_graph.h"
#include "game/roratebtn.h"
#include "game/rotatebreak.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "platform/vehicle.h"
#include "support/allocations.h"
#include "support/frames.h"

using engine::GameObject;
using testing_support::StepFrames;
using testing_support::StepSeconds;

namespace {

class HudTest : public ::testing::Test {
 protected:
  // An object built while hidden, so its components first wake when it is shown.
  GameObject& Hidden(const std::string& name) {
    auto& o = world.CreateObject(name);
    o.SetActive(false);
    return o;
  }
  // The tests use this as a running total of clicks, relying on a sound staying in the list after
  // it has been started.
  size_t Clicks() { return game::SoundManager::instance(world).UISoundsAudio().size(); }

  // Base members are built before those of a derived fixture, so the reference members further
  // down can create their objects in this world from their initialisers.
  engine::World world;
  engine::LogCapture log;
};

// ---------------------------------------------------------------- coins

struct RollCase {
  game::CoinsText::Currency current;
  int total;
  std::vector<std::string> shown;  // the label frame by frame, repeats left out
};

class CoinsRollTest : public HudTest, public ::testing::WithParamInterface<RollCase> {
 protected:
  // The label as each frame leaves it, from the moment the panel shows.
  std::vector<std::string> Watch(GameObject& panel, const engine::Text& label) {
    // Showing the panel wakes the component at once, so the label is read before any frame has
    // run. That reading is the first entry of each expected list.
    panel.SetActive(true);
    std::vector<std::string> seen{label.text()};
    for (int frame = 0; frame < 30; ++frame) {
      StepFrames(world, 1);
      // Only changes are kept, so a value that lingered for two frames would go unnoticed here;
      // CoinsTest checks the pace frame by frame.
      if (label.text() != seen.back()) seen.push_back(label.text());
    }
    return seen;
  }
};

TEST_P(CoinsRollTest, CountsUpInStepsOfTwoHundredAFrameToTheSavedTotal) {
  const auto& c = GetParam();
  const bool xp = c.current == game::CoinsText::Currency::XP;
  // The other total differs, so reading the wrong one shows.
  world.prefs().SetInt(xp ? "Total_XP" : "Total_Coins", c.total);
  world.prefs().SetInt(xp ? "Total_Coins" : "Total_XP", 99999);
  auto& panel = Hidden("CoinsLabel");
  auto& label = panel.AddComponent<engine::Text>();
  // Leftover text, so that the first entry proves the label was cleared or overwritten on showing.
  label.SetText("old");
  auto& coins = panel.AddComponent<game::CoinsText>();
  coins.current = c.current;

  EXPECT_EQ(Watch(panel, label), c.shown);
  // The counter must land on the exact total and not on the last multiple of 200: 450, not 400.
  EXPECT_EQ(coins.temp, c.total);
  EXPECT_EQ(log.ErrorCount(), 0);
}

using Currency = game::CoinsText::Currency;
// A value is shown on the way only while it plus 200 is still below the total. For 1000 the label
// passes 600 (800 is below 1000) and then jumps to 1000 without showing 800; for 200 even the 0 is
// skipped. Totals of zero or less appear at once, with no blank first.
INSTANTIATE_TEST_SUITE_P(
    Totals, CoinsRollTest,
    ::testing::Values(RollCase{Currency::Coins, 450, {"", "0", "200", "450"}},
                      RollCase{Currency::Coins, 200, {"", "200"}},
                      RollCase{Currency::Coins, 201, {"", "0", "201"}},
                      RollCase{Currency::Coins, 1000, {"", "0", "200", "400", "600", "1000"}},
                      RollCase{Currency::Coins, 0, {"0"}},
                      RollCase{Currency::Coins, -350, {"-350"}},
                      RollCase{Currency::XP, 450, {"", "0", "200", "450"}},
                      RollCase{Currency::XP, 0, {"0"}}));

// Members are initialised in the order written, so the panel has to come before the label and the
// counter added to it. SetUp then fills in the saved total while the panel is still hidden.
class CoinsTest : public HudTest {
 protected:
  void SetUp() override {
    world.prefs().SetInt("Total_Coins", 1000);
    label.SetText("0");
    coins.current = Currency::Coins;
  }
  GameObject& panel = Hidden("CoinsLabel");
  engine::Text& label = panel.AddComponent<engine::Text>();
  game::CoinsText& coins = panel.AddComponent<game::CoinsText>();
};

// Two frames bring the label to 0 and then 200. The total changes while the panel is hidden, and
// the second showing must read it again: blank, 0, then 201.
TEST_F(CoinsTest, EachShowingStartsOverFromTheNewTotal) {
  panel.SetActive(true);
  StepFrames(world, 2);
  EXPECT_EQ(label.text(), "200");
  panel.SetActive(false);
  world.prefs().SetInt("Total_Coins", 201);
  StepFrames(world, 3);
  EXPECT_EQ(label.text(), "200");  // hidden: nothing moves
  panel.SetActive(true);
  EXPECT_EQ(label.text(), "");
  StepFrames(world, 1);
  EXPECT_EQ(label.text(), "0");
  StepFrames(world, 1);
  EXPECT_EQ(label.text(), "201");
}

// Disabling and enabling happen with no frame between them, so the old count gets no chance to end
// by itself; it has to be stopped.
TEST_F(CoinsTest, ReEnablingTheComponentRestartsTheOneCount) {
  panel.SetActive(true);
  StepFrames(world, 2);
  coins.SetEnabled(false);
  coins.SetEnabled(true);
  EXPECT_EQ(label.text(), "");
  // The count from before is gone, not left writing under the new one.
  EXPECT_EQ(world.sequences().RunningCount(), 1u);
  StepFrames(world, 1);
  EXPECT_EQ(label.text(), "0");
}

// The count goes on from where it stood: after the pause the next frame shows 200, neither
// starting again nor catching up on the two seconds.
TEST_F(CoinsTest, TimeScaleZeroHoldsTheCount) {
  panel.SetActive(true);
  StepFrames(world, 1);
  world.SetTimeScale(0);
  StepSeconds(world, 2);
  EXPECT_EQ(label.text(), "0");
  world.SetTimeScale(1);
  StepFrames(world, 1);
  EXPECT_EQ(label.text(), "200");
}

// ---------------------------------------------------------------- typewriter

class AutoTextTest : public HudTest {
 protected:
  // Runs while the panel is hidden, so the typer has its button and sound before it first wakes.
  void SetUp() override {
    okButton.SetParent(&panel);
    typer.okButton = &okButton;
    auto clip = std::make_shared<engine::AudioClip>();
    clip->name = "type";
    clip->samples.assign(4410, engine::PcmSample(0.1f));
    click = clip;
    typer.textAudio = click;
  }
  // The text must be on the label before the panel is shown, because the typer takes its text from
  // the label as it wakes and then blanks it.
  void Show(const std::string& text) {
    label.SetText(text);
    panel.SetActive(true);
  }
  // The label after each step of 0.05 s, the one shown at once first.
  std::vector<std::string> Steps(int count) {
    // The text already on the label counts as the first step, so asking for n steps advances only
    // 3 × (n - 1) frames; Steps(4) leaves the world at frame 9.
    std::vector<std::string> out{label.text()};
    for (int i = 1; i < count; ++i) {
      StepFrames(world, 3);
      out.push_back(label.text());
    }
    return out;
  }

  engine::ClipRef click;
  GameObject& panel = Hidden("ObjectivePanel");
  GameObject& okButton = world.CreateObject("OkButton");
  engine::Text& label = panel.AddComponent<engine::Text>();
  game::AutoText& typer = panel.AddComponent<game::AutoText>();
};

// Three characters make four steps and four clicks, since the blank start clicks as well. The
// button waits out the last step too: Steps(4) ends at frame 9, the button is still hidden at
// frame 11 and appears at frame 12.
TEST_F(AutoTextTest, TypesOneCharacterPerClickThenShowsOk) {
  Show("abc");
  EXPECT_FALSE(okButton.activeSelf());
  EXPECT_EQ(typer.objectiveText, "abc");
  EXPECT_EQ(Steps(4), (std::vector<std::string>{"", "a", "ab", "abc"}));
  EXPECT_EQ(Clicks(), 4u);
  EXPECT_EQ(typer.currentTxt, "abc");
  // Four steps of 0.05 s: 12 frames from the start.
  StepFrames(world, 2);
  EXPECT_FALSE(okButton.activeSelf());
  StepFrames(world, 1);
  EXPECT_TRUE(okButton.activeSelf());
  // A further second must add nothing, which shows the typing has really ended.
  StepSeconds(world, 1);
  EXPECT_EQ(Clicks(), 4u);
  EXPECT_EQ(label.text(), "abc");
}

// The missing sound must not change the timing: the button still appears after the same 12 frames,
// and nothing is logged as an error.
TEST_F(AutoTextTest, WithoutASoundItTypesSilentlyAndStillShowsOk) {
  typer.textAudio = nullptr;
  Show("abc");
  StepFrames(world, 12);
  EXPECT_EQ(label.text(), "abc");
  EXPECT_TRUE(okButton.activeSelf());
  EXPECT_EQ(Clicks(), 0u);
  EXPECT_EQ(log.ErrorCount(), 0);
}

// With nothing to type, the blank first step remains: one click, then the button 3 frames later.
TEST_F(AutoTextTest, EmptyTextShowsOkAfterOneStep) {
  Show("");
  EXPECT_FALSE(okButton.activeSelf());
  StepFrames(world, 3);
  EXPECT_TRUE(okButton.activeSelf());
  EXPECT_EQ(Clicks(), 1u);
}

// The second showing must hide the button again and type the new text. "Go" takes three steps, so
// the button comes at frame 9 and three clicks join the first four.
TEST_F(AutoTextTest, ShowingAgainTypesWhatTheLabelHoldsNow) {
  Show("abc");
  StepSeconds(world, 1);
  panel.SetActive(false);
  label.SetText("Go");
  panel.SetActive(true);
  EXPECT_FALSE(okButton.activeSelf());
  EXPECT_EQ(typer.objectiveText, "Go");
  EXPECT_EQ(Steps(3), (std::vector<std::string>{"", "G", "Go"}));
  StepFrames(world, 2);
  EXPECT_FALSE(okButton.activeSelf());
  StepFrames(world, 1);
  EXPECT_TRUE(okButton.activeSelf());
  EXPECT_EQ(Clicks(), 4u + 3u);
}

// The restart takes the half-typed "a" as its whole text, so it needs two steps, 6 frames and two
// clicks. An old typist still at work on "abcdef" would add clicks of its own.
TEST_F(AutoTextTest, ReEnablingTheComponentStartsOverWithOneTypist) {
  Show("abcdef");
  StepFrames(world, 3);  // "a", two clicks
  typer.SetEnabled(false);
  typer.SetEnabled(true);
  EXPECT_EQ(typer.objectiveText, "a");  // what the label held
  StepFrames(world, 6);
  EXPECT_EQ(Clicks(), 2u + 2u);
  EXPECT_TRUE(okButton.activeSelf());
}

// The 3 frames before the pause and the 9 after it make up the usual 12, so the paused time counts
// for nothing.
TEST_F(AutoTextTest, TimeScaleZeroHoldsTheTyping) {
  Show("abc");
  StepFrames(world, 3);
  world.SetTimeScale(0);
  StepSeconds(world, 2);
  EXPECT_EQ(label.text(), "a");
  EXPECT_EQ(Clicks(), 2u);
  EXPECT_FALSE(okButton.activeSelf());
  world.SetTimeScale(1);
  StepFrames(world, 9);
  EXPECT_TRUE(okButton.activeSelf());
}

// The steps are the expected label texts, starting with the blank one.
struct TypedCase {
  const char* name;
  std::string text;
  std::vector<std::string> steps;
};

class AutoTextUnicodeTest : public AutoTextTest, public ::testing::WithParamInterface<TypedCase> {};

// One click is expected for each step, including a step that leaves the label looking the same.
// The last 3 frames are the wait before the button.
TEST_P(AutoTextUnicodeTest, EveryStepIsValidText) {
  const auto& c = GetParam();
  Show(c.text);
  EXPECT_EQ(Steps(static_cast<int>(c.steps.size())), c.steps);
  EXPECT_EQ(Clicks(), c.steps.size());
  StepFrames(world, 3);
  EXPECT_TRUE(okButton.activeSelf());
}

// Steps follow UTF-16 units, which is why the emoji, a surrogate pair, takes two. The byte 0xFF
// can never occur in UTF-8, and \342\202 is the start of a three-byte character cut short, giving
// one replacement for each byte. The octal escapes stop after three digits; a hex escape would
// swallow the b that follows.
INSTANTIATE_TEST_SUITE_P(
    Texts, AutoTextUnicodeTest,
    ::testing::Values(
        // Two bytes each in UTF-8, one step each.
        TypedCase{"Accents", "\u00DCn\u00EF", {"", "\u00DC", "\u00DCn", "\u00DCn\u00EF"}},
        TypedCase{"ThreeBytes", "\u20AC5", {"", "\u20AC", "\u20AC5"}},
        // An emoji is two steps: the half-way one shows nothing new.
        TypedCase{"Emoji", "a\U0001F600b", {"", "a", "a", "a\U0001F600", "a\U0001F600b"}},
        // Broken bytes become replacement characters.
        TypedCase{"BrokenByte", "a\377b", {"", "a", "a\uFFFD", "a\uFFFDb"}},
        TypedCase{"CutSequence", "a\342\202", {"", "a", "a\uFFFD", "a\uFFFD\uFFFD"}}),
    [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------- blackout

class BlackoutTest : public HudTest {
 protected:
  // Starts partly transparent, so a reading of 1 after showing can only come from the blackout
  // itself.
  void SetUp() override { image.color.a = 0.25f; }
  float Alpha() const { return image.color.a; }

  GameObject& cover = Hidden("BlackOut");
  engine::Image& image = cover.AddComponent<engine::Image>();
  game::Blackout& blackout = cover.AddComponent<game::Blackout>();
};

// The opacity stays at 1 until 2 s, falls evenly to 0 at 4 s, and the object hides itself at 5 s.
// Frame 119 is the last before the fade; 60 frames later about 0.51 is left, within the tolerance
// around one half.
TEST_F(BlackoutTest, BlackForTwoSecondsFadesForTwoAndIsGoneAtFive) {
  cover.SetActive(true);
  // The component was given no image, so it has to find the one on its own object.
  EXPECT_EQ(blackout.blackImg.get(), &image);
  EXPECT_EQ(Alpha(), 1.0f);
  StepFrames(world, 119);
  EXPECT_EQ(Alpha(), 1.0f);
  StepSeconds(world, 1);  // 3 s: half-way through the fade
  EXPECT_NEAR(Alpha(), 0.5f, 0.02f);
  StepSeconds(world, 1.1);
  EXPECT_EQ(Alpha(), 0.0f);
  EXPECT_TRUE(cover.activeSelf());
  StepFrames(world, 54);  // frame 299, the last before 5 s
  EXPECT_TRUE(cover.activeSelf());
  StepFrames(world, 1);
  EXPECT_FALSE(cover.activeSelf());
  EXPECT_EQ(log.ErrorCount(), 0);
}

// The first showing ends fully transparent and hidden, and these asserts make sure of that, so the
// second showing has to restore the black itself. Its times run afresh: still black at 1.9 s, gone
// by 5.1 s.
TEST_F(BlackoutTest, EveryShowingStartsBlack) {
  cover.SetActive(true);
  StepSeconds(world, 6);
  ASSERT_FALSE(cover.activeSelf());
  ASSERT_EQ(Alpha(), 0.0f);
  cover.SetActive(true);
  EXPECT_EQ(Alpha(), 1.0f);
  StepSeconds(world, 1.9);
  EXPECT_EQ(Alpha(), 1.0f);
  StepSeconds(world, 3.2);
  EXPECT_FALSE(cover.activeSelf());
}

// At 3 s the fade is half done. Were it still running after the restart, the image would be clear
// within another second, so full black at 1.9 s shows that it was stopped.
TEST_F(BlackoutTest, HiddenMidFadeAndShownAgainIsBlackWithNoFadeLeftOver) {
  cover.SetActive(true);
  StepSeconds(world, 3);
  cover.SetActive(false);
  cover.SetActive(true);
  EXPECT_EQ(Alpha(), 1.0f);
  StepSeconds(world, 1.9);
  EXPECT_EQ(Alpha(), 1.0f);
  StepSeconds(world, 3.2);
  EXPECT_FALSE(cover.activeSelf());
}

// World time is 7.9 s at the first check, well past the 5 s at which the first showing would have
// hidden the cover. It must go only 5 s after the restart, which the last 0.2 s crosses.
TEST_F(BlackoutTest, ReEnablingTheComponentRestartsTheTimes) {
  cover.SetActive(true);
  StepSeconds(world, 3);
  blackout.SetEnabled(false);
  blackout.SetEnabled(true);
  EXPECT_EQ(Alpha(), 1.0f);
  StepSeconds(world, 4.9);  // the first showing's end has passed
  EXPECT_TRUE(cover.activeSelf());
  StepSeconds(world, 0.2);
  EXPECT_FALSE(cover.activeSelf());
}

// Held at 3 s for ten real seconds, it then needs just the remaining 2 s; the extra 0.1 s steps
// clear of the exact end.
TEST_F(BlackoutTest, TimeScaleZeroHoldsIt) {
  cover.SetActive(true);
  StepSeconds(world, 3);
  const float held = Alpha();
  world.SetTimeScale(0);
  StepSeconds(world, 10);
  EXPECT_EQ(Alpha(), held);
  EXPECT_TRUE(cover.activeSelf());
  world.SetTimeScale(1);
  StepSeconds(world, 2.1);
  EXPECT_FALSE(cover.activeSelf());
}

// ---------------------------------------------------------------- tilting controls

struct TiltCase {
  const char* name;
  std::function<void(GameObject&, bool back)> tilt;
};

// Lets one test drive two component types that share only their method names. The component is
// added on the first call and found again on later ones, so tilting back and tilting upright act
// on the same one.
template <class T>
TiltCase Tilter(const char* name) {
  return {name, [](GameObject& o, bool back) {
            auto* c = o.GetComponent<T>();
            if (c == nullptr) c = &o.AddComponent<T>();
            back ? c->RotateTo45() : c->RotateTo0();
          }};
}

class TiltTest : public HudTest, public ::testing::WithParamInterface<TiltCase> {
 protected:
  // The pitch is the turn about the x axis, taken from the local rotation in degrees.
  float XAngle() const { return glm::degrees(glm::pitch(control.transform().localRotation)); }
  GameObject& control = world.CreateObject("Control");
};

// The half-way readings pin the speed as well as the end: 22.5 degrees after 1 s of 2 going back,
// and again after 0.75 s of 1.5 coming up.
TEST_P(TiltTest, BackTo45InTwoSecondsAndUprightInOneAndAHalf) {
  GetParam().tilt(control, true);
  StepSeconds(world, 1);
  EXPECT_NEAR(XAngle(), 22.5f, 0.5f);
  StepSeconds(world, 1);
  EXPECT_NEAR(XAngle(), 45.0f, 1e-3f);
  GetParam().tilt(control, false);
  StepSeconds(world, 0.75);
  EXPECT_NEAR(XAngle(), 22.5f, 0.5f);
  StepSeconds(world, 0.75);
  EXPECT_NEAR(XAngle(), 0.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Controls, TiltTest,
                         ::testing::Values(Tilter<game::Roratebtn>("Roratebtn"),
                                           Tilter<game::rotatebreak>("rotatebreak")),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------- mini-map

class CityMapTest : public HudTest {
 protected:
  void SetUp() override {
    // One block: four junctions 100 m apart with roads all round.
    network.roads.nodes = {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {100, 0, 100}};
    // One neighbour list for each junction, made before the edges that refer to them by index are
    // added.
    network.roads.neighbours.resize(4);
    for (auto [a, b] : {std::pair{0, 1}, {0, 2}, {1, 3}, {2, 3}}) network.roads.AddEdge(a, b);
    network.roadWidth = 10;
    auto& rect = panel.AddComponent<engine::RectTransform>();
    // With anchors and pivot all at the corner, the panel's position and its size of 220 do not
    // depend on the canvas size.
    rect.anchorMin = rect.anchorMax = rect.pivot = {0, 0};
    rect.anchoredPosition = {1000, 20};
    rect.sizeDelta = {220, 220};
    cityMap.map = &mapObject;
    car.SetTag("Player");
    car.AddComponent<engine::Vehicle>();
  }
  // A pick-up zone waiting at `at`.
  GameObject& Stop(engine::Vec3 at) {
    auto& zone = world.CreateObject("PickupZone");
    zone.SetTag("Customer");
    zone.transform().localPosition = at;
    zone.AddComponent<engine::BoxCollider>().isTrigger = true;
    world.CreateObject("Pose", &zone);
    return zone;
  }
  // Runs one frame after moving the car, so the map has already redrawn when this returns.
  void Drive(engine::Vec3 to, float yawDegrees = 0) {
    car.transform().localPosition = to;
    car.transform().localRotation = glm::angleAxis(glm::radians(yawDegrees), engine::Vec3(0, 1, 0));
    StepFrames(world, 1);
  }
  engine::Vec2 Centre(const char* name) {
    auto* o = panel.Find(name);
    EXPECT_NE(o, nullptr) << name;
    // A missing marker has already failed the test by now; the off-map point lets the helper
    // return without following a null pointer.
    return o != nullptr ? engine::CanvasRectOf(*o).center() : engine::Vec2(-1);
  }
  // ToPanel measures from the panel's own corner, while the marker rectangles are in canvas units,
  // so the corner is added before the two are compared.
  engine::Vec2 OnCanvas(engine::Vec3 p) {
    return engine::CanvasRectOf(panel).min + cityMap.ToPanel(p);
  }
  static void ExpectNear(engine::Vec2 a, engine::Vec2 b) {
    EXPECT_NEAR(a.x, b.x, 0.01f);
    EXPECT_NEAR(a.y, b.y, 0.01f);
  }

  GameObject& mapObject = world.CreateObject("map");
  game::RoadNetwork& network = mapObject.AddComponent<game::RoadNetwork>();
  GameObject& panel = world.CreateObject("citymap");
  game::CityMap& cityMap = panel.AddComponent<game::CityMap>();
  GameObject& car = world.CreateObject("Car");
};

// Canvas y grows downwards, so north has the smaller y. Equal width and height of the drawn block
// show that both axes share one scale.
TEST_F(CityMapTest, RoadsJoinTheirJunctionsNorthUpInsideTheMargin) {
  StepFrames(world, 1);
  const auto& nodes = network.roads.nodes;
  const engine::Vec2 sw = cityMap.ToPanel(nodes[0]), se = cityMap.ToPanel(nodes[1]);
  const engine::Vec2 nw = cityMap.ToPanel(nodes[2]);
  EXPECT_GT(se.x, sw.x);  // east to the right
  EXPECT_LT(nw.y, sw.y);  // north up
  EXPECT_NEAR(se.x - sw.x, sw.y - nw.y, 0.01f) << "a square block stays square";
  for (const auto& n : nodes) {
    const engine::Vec2 p = cityMap.ToPanel(n);
    EXPECT_GE(std::min(p.x, p.y), cityMap.margin);
    EXPECT_LE(std::max(p.x, p.y), 220 - cityMap.margin);
  }

  auto* roads = panel.Find("MapRoads");
  ASSERT_NE(roads, nullptr);
  ASSERT_EQ(roads->childCount(), 4);
  // Relies on the road images being children in the same order as the edges. Each must be centred
  // midway between its two junctions.
  for (int i = 0; i < 4; ++i) {
    const auto [a, b] = network.roads.edges[static_cast<size_t>(i)];
    const auto* road = roads->GetChild(i);
    ExpectNear(
        engine::CanvasRectOf(*road).center(),
        (OnCanvas(nodes[static_cast<size_t>(a)]) + OnCanvas(nodes[static_cast<size_t>(b)])) * 0.5f);
    const bool eastWest = nodes[static_cast<size_t>(a)].z == nodes[static_cast<size_t>(b)].z;
    // A straight road looks the same turned by 90 or by -90, so only the size of the angle is
    // checked.
    EXPECT_NEAR(std::abs(road->GetComponent<engine::Image>()->rotation), eastWest ? 0 : 90, 0.01f);
  }
}

struct HeadingCase {
  float yaw;       // degrees, 0 faces north (+z)
  float rotation;  // of the arrow, clockwise on screen
};

TEST_F(CityMapTest, ThePlayerDotFollowsTheCarAndPointsItsWay) {
  for (const HeadingCase c : {HeadingCase{0, 0}, HeadingCase{90, 90}, HeadingCase{-90, -90},
                              HeadingCase{45, 45}, HeadingCase{180, 180}}) {
    // The position changes with the yaw (x is 29 at 90 degrees and 11 at -90), so a dot left over
    // from the case before would fail.
    const engine::Vec3 at(20 + c.yaw / 10, 0, 70);
    Drive(at, c.yaw);
    ExpectNear(Centre("MapPlayer"), OnCanvas(at));
    const float turned =
        panel.Find("MapPlayer/MapHeading")->GetComponent<engine::Image>()->rotation;
    // The remainder treats angles a full turn apart as equal, so -180 is accepted for 180.
    EXPECT_NEAR(std::remainder(turned - c.rotation, 360.0f), 0, 0.01f) << "yaw " << c.yaw;
  }
  car.SetActive(false);
  StepFrames(world, 1);
  EXPECT_FALSE(panel.Find("MapPlayer")->activeSelf()) << "no car, no dot";
}

// At (90, 10) the east stop is about 14 m away and the north one about 127 m, and at (10, 90) it
// is the reverse. Once the north stop is hidden, the target must be the far one although the car
// has not moved.
TEST_F(CityMapTest, TheTargetIsTheStopNearestTheCar) {
  auto& north = Stop({0, 0, 100});
  auto& east = Stop({100, 0, 0});
  Drive({90, 0, 10});
  ExpectNear(Centre("MapTarget"), OnCanvas(east.transform().position()));
  Drive({10, 0, 90});
  ExpectNear(Centre("MapTarget"), OnCanvas(north.transform().position()));
  north.SetActive(false);
  StepFrames(world, 1);
  ExpectNear(Centre("MapTarget"), OnCanvas(east.transform().position()));
  east.SetActive(false);
  StepFrames(world, 1);
  EXPECT_FALSE(panel.Find("MapTarget")->activeSelf());
}

// The marker is held inside the panel but past the margin that bounds the roads, so it reads as
// lying beyond them. Car and stop share z = 50, so it must sit level with the car.
TEST_F(CityMapTest, AStopBeyondTheRoadsSitsOnTheRimPointingTheWay) {
  Stop({1000, 0, 50});  // far to the east
  Drive({50, 0, 50});
  const engine::Rect rect = engine::CanvasRectOf(panel);
  const engine::Vec2 target = Centre("MapTarget");
  EXPECT_TRUE(rect.Contains(target));
  EXPECT_GT(target.x, rect.max.x - cityMap.margin);
  EXPECT_NEAR(target.y, OnCanvas({50, 0, 50}).y, 0.01f);
}

// The map finds the car and its stop every frame; once drawn it does so without allocating.
TEST_F(CityMapTest, AllocatesNothingFrameToFrameOnceDrawn) {
  // The stop and the first drive come before any counting, so the one-time drawing of roads and
  // markers is left out of it.
  Stop({60, 0, 30});
  Drive({10, 0, 10});
  ASSERT_TRUE(panel.Find("MapTarget")->activeSelf());
  auto allocationsOver = [this](int frames) {
    const long before = testing_support::AllocationsSoFar();
    StepFrames(world, frames);
    return testing_support::AllocationsSoFar() - before;
  };
  constexpr int kFrames = 50;
  const long withMap = allocationsOver(kFrames);
  cityMap.SetEnabled(false);
  const long without = allocationsOver(kFrames);
  // Even one allocation a frame from the map would add 50 and break the limit of 25.
  EXPECT_LT(withMap - without, kFrames / 2)
      << withMap << " with the map, " << without << " without";
}

TEST_F(CityMapTest, HiddenWithItsPanelAndCaughtUpWhenShown) {
  Drive({10, 0, 10});
  panel.SetActive(false);
  Drive({90, 0, 90});
  EXPECT_FALSE(panel.Find("MapRoads")->activeInHierarchy());
  EXPECT_FALSE(panel.Find("MapPlayer")->activeInHierarchy());
  // The marker keeps the place it had before the panel was hidden, since the map does no work
  // while hidden; the frame after showing moves it to where the car is now.
  ExpectNear(engine::CanvasRectOf(*panel.Find("MapPlayer")).center(), OnCanvas({10, 0, 10}));
  panel.SetActive(true);
  StepFrames(world, 1);
  ExpectNear(Centre("MapPlayer"), OnCanvas({90, 0, 90}));
  EXPECT_EQ(panel.Find("MapRoads")->childCount(), 4) << "built once";
}

// A fifth junction and road are added after the map has been drawn, and the next frame must notice
// them. The sets are counted by name because Find gives back just one and would not reveal an old
// set left beside the new.
TEST_F(CityMapTest, NewRoadsAreDrawnAgain) {
  StepFrames(world, 1);
  network.roads.nodes.push_back({200, 0, 0});
  network.roads.neighbours.resize(5);
  network.roads.AddEdge(1, 4);
  StepFrames(world, 1);
  EXPECT_EQ(panel.Find("MapRoads")->childCount(), 5);
  int roadSets = 0;
  for (auto* child : panel.children()) roadSets += child->name() == "MapRoads" ? 1 : 0;
  EXPECT_EQ(roadSets, 1) << "the old roads went";
}

// Runs in a loaded level and not on the hand-built block, so it checks that the map, roads, car
// and customer are wired together there. Road images must match the network's edges one for one,
// and there must be some, or an empty network would pass.
TEST_F(GamePlayTest, TheLevelsMiniMapShowsEveryRoadTheCarAndItsStop) {
  Load(3);
  Frames(2);
  ASSERT_TRUE(Shown("citymap"));
  const auto* network = Obj("map")->GetComponent<game::RoadNetwork>();
  ASSERT_NE(network, nullptr);
  auto* roads = Obj("citymap")->Find("MapRoads");
  ASSERT_NE(roads, nullptr);
  EXPECT_EQ(static_cast<size_t>(roads->childCount()), network->roads.edges.size());
  EXPECT_GT(roads->childCount(), 0);
  EXPECT_TRUE(Obj("citymap")->Find("MapPlayer")->activeInHierarchy());
  const engine::Rect map = engine::CanvasRectOf(*Obj("citymap"));
  EXPECT_TRUE(map.Contains(engine::CanvasRectOf(*Obj("citymap")->Find("MapPlayer")).center()));
  auto* target = Obj("citymap")->Find("MapTarget");
  ASSERT_TRUE(target->activeInHierarchy()) << "the first customer waits";
  EXPECT_TRUE(map.Contains(engine::CanvasRectOf(*target).center()));
}

// ---------------------------------------------------------------- keyboard and touch

// Feeds keys and touches during the frame, as the window back-end does.
class FakeBackEnd final : public engine::WorldSystem {
 public:
  // The queue is emptied after it is played, so each action happens in one frame only, and later
  // frames see no new key or touch unless one is queued.
  void PollInput(engine::World& world) override {
    for (const auto& action : next) action(world.input());
    next.clear();
  }
  std::vector<std::function<void(engine::Input&)>> next;
};

class DriveSourcesTest : public HudTest {
 protected:
  // Keyboard and touch both act on the same throttle: the button carries it and the keyboard
  // component points to it.
  void SetUp() override {
    world.AddSystem(&backEnd);
    world.AddSystem(&ui);
    auto& rect = button.AddComponent<engine::RectTransform>();
    rect.anchorMin = rect.anchorMax = {1, 1};
    rect.anchoredPosition = {-100, -100};
    rect.sizeDelta = {150, 150};
    button.AddComponent<engine::Button>();
    keys.raceButton = &throttle;
  }
  // The action is only queued here and runs when the world polls its input within the frame, so
  // the controls see it in that same frame.
  void Frame(std::function<void(engine::Input&)> action) {
    backEnd.next.push_back(std::move(action));
    world.Frame(testing_support::kFrame);
  }
  // The same finger number is used for every phase, so Began and a later Ended belong to one
  // touch. The centre of the button is worked out beforehand and copied into the action.
  void Finger(engine::TouchPhase phase) {
    const engine::Vec2 at = engine::CanvasRectOf(button).center();
    Frame([=](engine::Input& in) { in.SetTouches({{1, at, phase}}); });
  }

  FakeBackEnd backEnd;
  engine::UiEvents ui;
  GameObject& button = world.CreateObject("Throttle");
  engine::DriveControl& throttle = button.AddComponent<engine::DriveControl>();
  game::KeyboardControls& keys =
      world.CreateObject("KeyboardControls").AddComponent<game::KeyboardControls>();
};

// Each source acts only when it changes. A held key survives frames without a finger, releasing
// the key wins over a finger still resting there, and that finger does not press again. The second
// half checks the other way round: a finger alone holds the control while no key moves.
TEST_F(DriveSourcesTest, KeysAndTouchesChangeAControlOnlyOnTheirOwnEdges) {
  Frame([](engine::Input& in) { in.PressKey(engine::Key::W); });
  StepFrames(world, 3);
  EXPECT_TRUE(throttle.pressed) << "no finger on it: the touch side leaves it alone";
  Finger(engine::TouchPhase::Began);
  Frame([](engine::Input& in) { in.ReleaseKey(engine::Key::W); });
  EXPECT_FALSE(throttle.pressed) << "the key's edge releases it";
  StepFrames(world, 3);
  EXPECT_FALSE(throttle.pressed) << "a resting finger is no new edge";
  // Lifting the finger from a control the key has already released must leave it released.
  Finger(engine::TouchPhase::Ended);
  EXPECT_FALSE(throttle.pressed);

  Finger(engine::TouchPhase::Began);
  StepFrames(world, 3);
  EXPECT_TRUE(throttle.pressed) << "no key moved: the keyboard leaves it alone";
  Finger(engine::TouchPhase::Ended);
  EXPECT_FALSE(throttle.pressed);
  EXPECT_EQ(log.ErrorCount(), 0);
}

}  // namespace
