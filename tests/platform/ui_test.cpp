/*
 * Exercises the UI layer through a live World: rect layout, hit testing, click and hold routing,
 * image fades, sliders, and focus moved by keys or a gamepad. Most tests build objects with a
 * layout and a Button, then ask UiEvents::HitTest directly or step frames and read what the
 * listeners recorded. Where input matters, a fake WorldSystem is added ahead of UiEvents and
 * writes clicks, touches, keys or pad state into Input from its PollInput, so the router finds
 * them within the same Frame. Coordinates are canvas units with y growing downwards, on a 1280 x
 * 720 canvas unless a test changes the window size. Anonymous helpers and fixtures are shared down
 * the file, so a change to Box, Place or a fixture's layout moves the numbers in many tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"
#include "platform/vehicle.h"
#include "support/frames.h"

using namespace engine;
using testing_support::kFrame;
using testing_support::StepFrames;

namespace {

// The defaults describe a 100 x 100 box centred on its parent, so an empty `{}` is a usable
// layout; the centring cases rely on that.
struct Layout {
  Vec2 anchorMin{0.5f};
  Vec2 anchorMax{0.5f};
  Vec2 pivot{0.5f};
  Vec2 position{0.0f};
  Vec2 size{100.0f};
};

// Adds the RectTransform itself, so call it once per object. The Layout is copied field by field
// and may be a temporary.
RectTransform& Place(GameObject& o, const Layout& l) {
  auto& rt = o.AddComponent<RectTransform>();
  rt.anchorMin = l.anchorMin;
  rt.anchorMax = l.anchorMax;
  rt.pivot = l.pivot;
  rt.anchoredPosition = l.position;
  rt.sizeDelta = l.size;
  return rt;
}

// A box pinned by its top-left corner to the parent's top-left corner.
Layout Box(float x, float y, float w, float h) {
  // With both anchors and the pivot at (0, 0), position is the top-left corner and size the full
  // extent: Box(10, 20, 200, 50) covers (10,20)-(210,70) in a parent that starts at the origin.
  return {{0, 0}, {0, 0}, {0, 0}, {x, y}, {w, h}};
}

// Uses EXPECT rather than ASSERT, so one failure still reports the other edges. The comparison
// allows a few units in the last place, enough for anchor arithmetic in floats.
void ExpectRect(const Rect& actual, const Rect& expected) {
  EXPECT_FLOAT_EQ(actual.min.x, expected.min.x);
  EXPECT_FLOAT_EQ(actual.min.y, expected.min.y);
  EXPECT_FLOAT_EQ(actual.max.x, expected.max.x);
  EXPECT_FLOAT_EQ(actual.max.y, expected.max.y);
}

// ---------------------------------------------------------------- layout

struct LayoutCase {
  const char* name;
  std::optional<Layout> parent;  // none: the element is a root on the canvas
  bool plainObjectBetween;       // a parent-to-child link through an object with no layout
  // An empty `{}` here takes Layout's defaults, not zeros.
  Layout element;
  Rect expected;
};

// Each case gets a World of its own, so object names may repeat between them.
class RectLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Builds the optional panel, the optional plain object and the element top down, then checks the
// rect by two routes: the component's own CanvasRect and the free function CanvasRectOf. The two
// must agree for an object that has a layout.
TEST_P(RectLayoutTest, PlacesTheElementInsideItsParentRect) {
  const LayoutCase& c = GetParam();
  World world;
  GameObject* parent = nullptr;
  // Without a panel `parent` stays null, and creating the next object under null makes it a root.
  if (c.parent) {
    parent = &world.CreateObject("Parent");
    Place(*parent, *c.parent);
  }
  // The group becomes the new parent, with or without a panel above it. It gets no RectTransform,
  // so the element has to find its reference rect further up.
  if (c.plainObjectBetween) parent = &world.CreateObject("Group", parent);
  auto& element = world.CreateObject("Element", parent);
  const auto& rt = Place(element, c.element);
  ExpectRect(rt.CanvasRect(), c.expected);
  ExpectRect(CanvasRectOf(element), c.expected);
}

const Layout kPanel = Box(100, 100, 400, 200);  // (100,100)-(500,300)

// Size adds to the span between the anchors, and the pivot says which point of the box sits at the
// anchored position. BottomRightCornerInset: anchor (1280,720) plus (-10,-10) puts the pivot
// corner at (1270,710), and 100 x 40 back from there starts at (1170,670). StretchedWithMargins:
// 1280 - 20 = 1260 wide about the centre 640 gives 10 to 1270. MiddleQuarterOfAPanel: the panel is
// 400 wide from 100, so anchors 0.25 and 0.75 fall at 200 and 400.
INSTANTIATE_TEST_SUITE_P(
    Anchors, RectLayoutTest,
    ::testing::Values(
        LayoutCase{"CenteredOnTheCanvas", {}, false, {}, {{590, 310}, {690, 410}}},
        LayoutCase{"StretchedOverTheCanvas",
                   {},
                   false,
                   {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}},
                   {{0, 0}, {1280, 720}}},
        LayoutCase{
            "TopLeftCornerWithOffset", {}, false, Box(10, 20, 200, 50), {{10, 20}, {210, 70}}},
        LayoutCase{"BottomRightCornerInset",
                   {},
                   false,
                   {{1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 40}},
                   {{1170, 670}, {1270, 710}}},
        LayoutCase{"StretchedWithMargins",
                   {},
                   false,
                   {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}},
                   {{10, 20}, {1270, 700}}},
        // A shrunken stretch keeps its pivot side in place.
        LayoutCase{"StretchedAndShrunkTowardsALeftPivot",
                   {},
                   false,
                   {{0, 0}, {1, 1}, {0, 0.5f}, {0, 0}, {-100, 0}},
                   {{0, 0}, {1180, 720}}},
        LayoutCase{"BottomStrip",
                   {},
                   false,
                   {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 80}},
                   {{0, 640}, {1280, 720}}},
        LayoutCase{"CenterAnchorInAPanel",
                   kPanel,
                   false,
                   {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 0}, {50, 50}},
                   {{310, 200}, {360, 250}}},
        LayoutCase{"MiddleQuarterOfAPanel",
                   kPanel,
                   false,
                   {{0.25f, 0}, {0.75f, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}},
                   {{200, 100}, {400, 300}}},
        LayoutCase{"PanelRectReachesThroughAPlainObject",
                   kPanel,
                   true,
                   {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}},
                   {{100, 100}, {500, 300}}},
        LayoutCase{"NoPanelAbovePlainObjectMeansTheCanvas",
                   {},
                   true,
                   Box(5, 5, 10, 10),
                   {{5, 5}, {15, 15}}}),
    [](const auto& param) { return std::string(param.param.name); });

// The label has no RectTransform and reports the panel's rect unchanged; the loose root has
// neither a layout nor a parent, so it reports the whole canvas.
TEST(CanvasRectOf, ObjectsWithoutLayoutTakeTheirParentsRectOrTheCanvas) {
  World world;
  auto& panel = world.CreateObject("Panel");
  Place(panel, kPanel);
  auto& label = world.CreateObject("Label", &panel);
  ExpectRect(CanvasRectOf(label), {{100, 100}, {500, 300}});
  ExpectRect(CanvasRectOf(world.CreateObject("Loose")), {{0, 0}, {1280, 720}});
}

// ---------------------------------------------------------------- hit testing

class HitTestFixture : public ::testing::Test {
 protected:
  // The returned reference is good only while its object lives; tests that destroy the object must
  // not touch it afterwards. A null parent makes the button a root, which matters because roots
  // stack in creation order.
  Button& MakeButton(const std::string& name, GameObject* parent, const Layout& layout) {
    auto& o = world.CreateObject(name, parent);
    Place(o, layout);
    return o.AddComponent<Button>();
  }
  // Only looks the button up, without clicking it; null means no button in play covers the point.
  Button* Hit(Vec2 p) { return UiEvents::HitTest(world, p); }

  World world;
};

// Drawing order is a walk of the object tree, not the order in which buttons were made. A is
// created after B, yet PanelA comes before PanelB under the canvas, so B lies on top where they
// overlap.
TEST_F(HitTestFixture, TheLastDrawnButtonUnderThePointWins) {
  auto& canvas = world.CreateObject("Canvas");
  Place(canvas, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
  auto& panelA = world.CreateObject("PanelA", &canvas);
  auto& panelB = world.CreateObject("PanelB", &canvas);
  auto& b = MakeButton("B", &panelB, Box(100, 100, 200, 200));
  // Made after B, but drawn in PanelA's turn, under everything in PanelB.
  auto& a = MakeButton("A", &panelA, Box(150, 150, 200, 200));

  // B covers 100 to 300 and A 150 to 350 on both axes, so (200,200) is in both and (320,320) only
  // in A.
  EXPECT_EQ(Hit({200, 200}), &b);
  EXPECT_EQ(Hit({320, 320}), &a);  // only A reaches here
  EXPECT_EQ(Hit({10, 10}), nullptr);

  // A child draws over its parent.
  auto& badge = MakeButton("Badge", &b.gameObject(), Box(0, 0, 20, 20));
  // The badge's box is relative to B, so it covers (100,100)-(120,120) on the canvas. The point is
  // in both, and the child wins.
  EXPECT_EQ(Hit({110, 110}), &badge);
}

// Back is made before Front, so a button added under Back last of all still lies below Front's.
// The order must come from the roots themselves, not from when they first received something to
// draw.
TEST_F(HitTestFixture, RootsStackInCreationOrderEvenWhenFilledLater) {
  auto& back = world.CreateObject("Back");  // a bare root: no components of its own
  auto& front = world.CreateObject("Front");
  auto& frontButton = MakeButton("F", &front, Box(0, 0, 100, 100));
  MakeButton("Late", &back, Box(0, 0, 100, 100));
  EXPECT_EQ(Hit({50, 50}), &frontButton);

  // Tags play no part in the order.
  auto& tagged = world.CreateObject("Tagged");
  // The tag is set before Plain exists, so an order that grouped tagged roots apart would show up
  // here. Plain is the later root and must win although UnderTagged was made after it.
  tagged.SetTag("X");
  auto& plain = MakeButton("Plain", nullptr, Box(0, 0, 100, 100));
  MakeButton("UnderTagged", &tagged, Box(0, 0, 100, 100));
  EXPECT_EQ(Hit({50, 50}), &plain);
}

// One way to take a button out of play. The World is passed along because destroying an object
// goes through it.
struct OutOfPlay {
  const char* name;
  std::function<void(World&, Button&)> apply;
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class HitTestOutOfPlay : public HitTestFixture, public ::testing::WithParamInterface<OutOfPlay> {};

// Two buttons share one rect and the upper one is taken away. In the Destroyed case `top` dangles
// after apply, so only `below` and the local counter are read from then on.
TEST_P(HitTestOutOfPlay, ClicksFallThroughToTheButtonBelow) {
  auto& below = MakeButton("Below", nullptr, Box(0, 0, 100, 100));
  // The group is needed by the ParentInactive case, which switches off the button's parent. Made
  // after Below, it also puts Top above it.
  auto& group = world.CreateObject("Group");
  auto& top = MakeButton("Top", &group, Box(0, 0, 100, 100));
  int topClicks = 0;
  top.AddListener([&] { ++topClicks; });
  ASSERT_EQ(Hit({50, 50}), &top);

  GetParam().apply(world, top);
  EXPECT_EQ(Hit({50, 50}), &below);
  // Hit testing must not fire listeners, and neither must any of the ways out of play.
  EXPECT_EQ(topClicks, 0);
}

// The cases cover the object's own active flag, an ancestor's, the component's enabled flag, the
// interactable flag and destruction. A new condition that stops a button from being hit belongs
// here.
INSTANTIATE_TEST_SUITE_P(
    Ways, HitTestOutOfPlay,
    ::testing::Values(
        OutOfPlay{"Inactive", [](World&, Button& b) { b.gameObject().SetActive(false); }},
        OutOfPlay{"ParentInactive",
                  [](World&, Button& b) { b.gameObject().parent()->SetActive(false); }},
        OutOfPlay{"Disabled", [](World&, Button& b) { b.SetEnabled(false); }},
        OutOfPlay{"NotInteractable", [](World&, Button& b) { b.interactable = false; }},
        OutOfPlay{"Destroyed", [](World& w, Button& b) { w.DestroyImmediate(b.gameObject()); }}),
    [](const auto& param) { return std::string(param.param.name); });

// Clicks look through the world's index of live buttons, so a button coming into play, again
// or for the first time, has to be found there.
struct BackInPlay {
  const char* name;
  // `away` and `back` must be exact opposites, since the test expects the button in its old place
  // on top afterwards.
  std::function<void(Button&)> away;
  std::function<void(Button&)> back;
};

class HitTestBackInPlay : public HitTestFixture,
                          public ::testing::WithParamInterface<BackInPlay> {};

// Top must return above Below, not merely be found again: re-entering the index may not change the
// stacking.
TEST_P(HitTestBackInPlay, AButtonBackInPlayIsHitAgainOverTheOneBelow) {
  auto& below = MakeButton("Below", nullptr, Box(0, 0, 100, 100));
  auto& group = world.CreateObject("Group");
  auto& top = MakeButton("Top", &group, Box(0, 0, 100, 100));
  GetParam().away(top);
  // Proves the button really left play; without it a `back` that had nothing to undo would pass.
  ASSERT_EQ(Hit({50, 50}), &below);
  GetParam().back(top);
  EXPECT_EQ(Hit({50, 50}), &top);
}

// These are the reversible ways out of play that go through activation or enabling. Destruction
// has no way back, so it is not among them.
INSTANTIATE_TEST_SUITE_P(
    Ways, HitTestBackInPlay,
    ::testing::Values(BackInPlay{"Reactivated", [](Button& b) { b.gameObject().SetActive(false); },
                                 [](Button& b) { b.gameObject().SetActive(true); }},
                      BackInPlay{"ParentReactivated",
                                 [](Button& b) { b.gameObject().parent()->SetActive(false); },
                                 [](Button& b) { b.gameObject().parent()->SetActive(true); }},
                      BackInPlay{"Reenabled", [](Button& b) { b.SetEnabled(false); },
                                 [](Button& b) { b.SetEnabled(true); }}),
    [](const auto& param) { return std::string(param.param.name); });

// Covers two buttons that come into play by other routes than being made under an active parent:
// one created asleep, and one built by a scene's load function. Both are hit without a frame being
// stepped.
TEST_F(HitTestFixture, ButtonsMadeAsleepOrInASceneAreHitOnceTheyWake) {
  auto& panel = world.CreateObject("Panel");
  // Must come before MakeButton, so that the sleeper has never been active when the panel is
  // switched on.
  panel.SetActive(false);
  auto& sleeper = MakeButton("Sleeper", &panel, Box(0, 0, 100, 100));
  EXPECT_EQ(Hit({50, 50}), nullptr);
  panel.SetActive(true);  // its first wake
  EXPECT_EQ(Hit({50, 50}), &sleeper);

  // Registers only the builder; the objects are made when the scene is loaded. Play covers
  // (200,0)-(300,100), clear of the sleeper's rect, so the two checks below can't be confused.
  world.scenes().AddSimple("Menu", [](World& w) {
    auto& play = w.CreateObject("Play");
    Place(play, Box(200, 0, 100, 100));
    play.AddComponent<Button>();
  });
  world.LoadScene("Menu");
  Button* play = Hit({250, 50});
  // The builder keeps no reference to its button, so it is recognised by name. ASSERT stops the
  // test before the null pointer would be used.
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->gameObject().name(), "Play");
  EXPECT_EQ(Hit({50, 50}), nullptr) << "the old scene's button went with it";
}

// Calls Click directly, with no layout and no router, and restores each condition before breaking
// the next, so every refusal has a single cause. Four calls, one of them accepted, leave the count
// at 1.
TEST(ButtonClick, RefusedUnlessLiveAndInteractable) {
  World world;
  auto& button = world.CreateObject("B").AddComponent<Button>();
  int clicks = 0;
  button.AddListener([&] { ++clicks; });
  EXPECT_TRUE(button.Click());
  button.interactable = false;
  EXPECT_FALSE(button.Click());
  button.interactable = true;
  button.SetEnabled(false);
  EXPECT_FALSE(button.Click());
  button.SetEnabled(true);
  button.gameObject().SetActive(false);
  EXPECT_FALSE(button.Click());
  EXPECT_EQ(clicks, 1);
}

// Click must cope with a listener list that changes under it, and with its own button being
// destroyed. The listeners present when the click begins are the ones that run.
TEST(ButtonClick, ListenersMayChangeOrDestroyTheButtonMidClick) {
  World world;
  auto& button = world.CreateObject("B").AddComponent<Button>();
  std::vector<std::string> calls;
  button.AddListener([&] {
    calls.push_back("first");
    // Grows the list under the click: the new one waits for the next click.
    button.AddListener([&] { calls.push_back("added"); });
  });
  button.AddListener([&] { calls.push_back("second"); });
  // Runs "first" and "second"; the listener that "first" appended is on the list by now but is not
  // part of this click.
  button.Click();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

  calls.clear();
  // Taken before the destroying click, because afterwards the plain reference dangles and only the
  // Ref can tell whether the button still lives.
  Ref<Button> ref(&button);
  // Drops "added" as well as the two originals, so the second half starts from an empty list.
  button.RemoveAllListeners();
  button.AddListener([&] {
    calls.push_back("destroyer");
    world.DestroyImmediate(button.gameObject());
  });
  button.AddListener([&] { calls.push_back("after"); });
  // Click reports true because it was accepted when it began, and "after" still runs although the
  // listener before it destroyed the button.
  EXPECT_TRUE(button.Click());
  EXPECT_EQ(calls, (std::vector<std::string>{"destroyer", "after"}));
  EXPECT_FALSE(ref);
}

// ---------------------------------------------------------------- click routing

// Feeds clicks into Input during the frame, as the window back-end does.
class FakePointer final : public WorldSystem {
 public:
  // Clears the list after feeding it, so a point is clicked in one frame only, however many frames
  // follow.
  void PollInput(World& world) override {
    for (Vec2 p : next) world.input().Click(p);
    next.clear();
  }
  std::vector<Vec2> next;
};

// Clicks are routed one by one in the order they arrived, and two clicks on one button in a frame
// both count.
TEST(UiEventsRouting, EachClickOfTheFrameReachesTheButtonUnderIt) {
  World world;
  FakePointer pointer;
  UiEvents ui;
  // The pointer is added before the router so that its clicks are already in Input when the router
  // polls.
  world.AddSystem(&pointer);
  world.AddSystem(&ui);
  auto& left = world.CreateObject("Left");
  Place(left, Box(0, 0, 100, 100));
  auto& right = world.CreateObject("Right");
  Place(right, Box(200, 0, 100, 100));
  std::vector<std::string> clicks;
  left.AddComponent<Button>().AddListener([&] { clicks.push_back("left"); });
  right.AddComponent<Button>().AddListener([&] { clicks.push_back("right"); });

  // Left covers x 0 to 100 and Right 200 to 300, so (150,50) lands in the gap: four clicks give
  // three calls.
  pointer.next = {{50, 50}, {250, 50}, {150, 50}, {50, 50}};
  world.Frame(kFrame);
  EXPECT_EQ(clicks, (std::vector<std::string>{"left", "right", "left"}));

  // A frame without clicks routes nothing again.
  clicks.clear();
  // The pointer's list is empty now, so a call here could only come from an old click being routed
  // again.
  StepFrames(world, 2);
  EXPECT_TRUE(clicks.empty());
}

// Each click's hit test has to wait until the listeners of the one before it have run. Looking up
// the buttons for the whole frame first would give a different result.
TEST(UiEventsRouting, AButtonOneClickShowsTakesTheNextClickOfTheSameFrame) {
  World world;
  FakePointer pointer;
  UiEvents ui;
  world.AddSystem(&pointer);
  world.AddSystem(&ui);
  std::vector<std::string> clicks;
  auto& panel = world.CreateObject("Panel");
  panel.SetActive(false);
  auto& close = world.CreateObject("Close", &panel);
  Place(close, Box(200, 0, 100, 100));
  close.AddComponent<Button>().AddListener([&] {
    clicks.push_back("close");
    panel.SetActive(false);
  });
  auto& open = world.CreateObject("Open");
  Place(open, Box(0, 0, 100, 100));
  open.AddComponent<Button>().AddListener([&] {
    clicks.push_back("open");
    panel.SetActive(true);
  });

  // Traced in turn: the panel is hidden, so (250,50) hits nothing; (50,50) opens it; the next
  // (250,50) hits Close, which hides it; the last hits nothing again.
  pointer.next = {{250, 50}, {50, 50}, {250, 50}, {250, 50}};
  world.Frame(kFrame);
  EXPECT_EQ(clicks, (std::vector<std::string>{"open", "close"}));
}

// PollInput is called by hand with no new frame in between, so Input still holds the clicks
// already routed and the router has to tell old from new.
TEST(UiEventsRouting, PollingTwiceInAFrameRoutesOnlyNewClicks) {
  World world;
  UiEvents ui;
  world.AddSystem(&ui);
  auto& o = world.CreateObject("B");
  Place(o, Box(0, 0, 100, 100));
  int clicks = 0;
  o.AddComponent<Button>().AddListener([&] { ++clicks; });
  world.Frame(kFrame);

  // Between frames, as a back-end that polls the router itself would.
  world.input().Click({10, 10});
  ui.PollInput(world);
  // The same click is still in Input; a router that went through the list afresh would raise the
  // count to 2.
  ui.PollInput(world);
  EXPECT_EQ(clicks, 1);
  world.input().Click({20, 20});
  // Both clicks of this frame are in Input now, and only the second may be routed.
  ui.PollInput(world);
  EXPECT_EQ(clicks, 2);
}

// ---------------------------------------------------------------- window shapes

struct WindowShape {
  const char* name;
  int width, height;
  Vec2 canvas;  // what CanvasFit makes of it
};

class CanvasShapeTest : public HitTestFixture, public ::testing::WithParamInterface<WindowShape> {};

// Checks the canvas size first, then probes buttons anchored to its corner and centre. The probes
// are written relative to the canvas, so one body serves every window shape.
TEST_P(CanvasShapeTest, CornerAndCentreButtonsAreHitWhereThisShapeLaysThemOut) {
  const WindowShape& shape = GetParam();
  // HitTest is given only the world, so the window size must be stored there before the first
  // lookup.
  world.app().screenWidth = shape.width;
  world.app().screenHeight = shape.height;
  const Vec2 canvas = CanvasFit::For(shape.width, shape.height).canvasSize;
  // ASSERT, because the probes below are computed from this canvas and mean nothing if it is
  // wrong.
  ASSERT_NEAR(canvas.x, shape.canvas.x, 0.01f);
  ASSERT_NEAR(canvas.y, shape.canvas.y, 0.01f);

  // The corner button ends 20 short of the canvas edges and measures 120 x 80, so it spans 140 to
  // 20 from the right and 100 to 20 from the bottom. An offset of (135,95) is just inside; 150
  // across or 110 up is just outside.
  auto& corner = MakeButton("Corner", nullptr, {{1, 1}, {1, 1}, {1, 1}, {-20, -20}, {120, 80}});
  auto& centre = MakeButton("Centre", nullptr, {});
  EXPECT_EQ(Hit(canvas - Vec2(30, 30)), &corner);
  EXPECT_EQ(Hit(canvas - Vec2(135, 95)), &corner);
  // The centre button reaches 50 each way from the middle, so an offset of 45 is still on it.
  EXPECT_EQ(Hit(canvas * 0.5f + Vec2(45, -45)), &centre);
  EXPECT_EQ(Hit(canvas - Vec2(150, 30)), nullptr);  // left of it
  EXPECT_EQ(Hit(canvas - Vec2(30, 110)), nullptr);  // above it
  EXPECT_EQ(Hit(canvas - Vec2(10, 10)), nullptr);   // in the margin
  // Where a 1280 x 720 canvas has its corner: the button is there only on that shape.
  const bool sixteenByNine = canvas.x == 1280 && canvas.y == 720;
  // (1250,690) is 30 in from the corner of a 1280 x 720 canvas. On the 1600 x 720 one the button
  // spans x 1460 to 1580, and on the 1280 x 960 one y 860 to 940, so the same point misses.
  EXPECT_EQ(Hit({1250, 690}) == &corner, sixteenByNine);
  EXPECT_EQ(Hit({640, 360}) == &centre, sixteenByNine);
}

// The expected canvas keeps the window's proportions and is never smaller than 1280 x 720. 2400 x
// 1080 is wider than 16:9, so the height stays 720 and the width becomes 720 * 2400 / 1080 = 1600;
// 1024 x 768 is taller, so the width stays 1280 and the height becomes 1280 * 768 / 1024 = 960.
INSTANTIATE_TEST_SUITE_P(
    Windows, CanvasShapeTest,
    ::testing::Values(WindowShape{"Laptop", 1280, 720, {1280, 720}},
                      WindowShape{"FullHd", 1920, 1080, {1280, 720}},
                      WindowShape{"Phone", 2400, 1080, {1600, 720}},
                      WindowShape{"Tablet", 1024, 768, {1280, 960}},
                      WindowShape{"Portrait", 720, 1280, {1280, 1280 * 1280 / 720.0f}}),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------- holding

// Feeds touches, the mouse and keys during the frame, as the window back-end does.
class FakeBackEnd final : public WorldSystem {
 public:
  // Runs the queued actions in order, then forgets them. What holds afterwards, such as a resting
  // finger, is what Input itself remembers.
  void PollInput(World& world) override {
    for (const auto& action : next) action(world.input());
    next.clear();
  }
  std::vector<std::function<void(Input&)>> next;
};

// Sets up three driving controls on a full-canvas pad and drives them by frames of touch or mouse
// input. Tests read two things: the control's `pressed` flag and its Button's pressed look.
class HoldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.AddSystem(&backEnd);
    world.AddSystem(&ui);
    auto& pad = world.CreateObject("Controls");
    Place(pad, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    // The controls span y 560 to 700, with Left at x 20 to 160, Right at 180 to 320 and Throttle
    // at 1120 to 1260. (640,300) is off all three, and the tests use it as empty ground.
    left = &Control(pad, "Left", Box(20, 560, 140, 140));
    right = &Control(pad, "Right", Box(180, 560, 140, 140));
    throttle = &Control(pad, "Throttle", Box(1120, 560, 140, 140));
  }
  // A control needs both components: the Button is what the hit test finds and what Look reads,
  // the DriveControl carries the held state.
  DriveControl& Control(GameObject& parent, const std::string& name, const Layout& layout) {
    auto& o = world.CreateObject(name, &parent);
    Place(o, layout);
    o.AddComponent<Button>();
    return o.AddComponent<DriveControl>();
  }
  // Taken from the laid-out rect, so the controls can be moved without rewriting the touches. For
  // Left this is (90,630).
  static Vec2 Centre(const DriveControl& c) { return CanvasRectOf(c.gameObject()).center(); }
  static bool Look(const DriveControl& c) {
    return c.gameObject().GetComponent<Button>()->pressedLook();
  }
  // One frame with these fingers, as the back-end reports them.
  void Fingers(std::vector<Touch> touches) {
    // The touches move into the lambda because it runs later, inside world.Frame, when the system
    // is polled.
    backEnd.next.push_back([t = std::move(touches)](Input& in) { in.SetTouches(t); });
    world.Frame(kFrame);
  }
  void Frame(std::function<void(Input&)> action) {
    backEnd.next.push_back(std::move(action));
    world.Frame(kFrame);
  }
  // The order left, right, throttle is what the Held lists in the tests are written in.
  std::vector<bool> Pressed() const { return {left->pressed, right->pressed, throttle->pressed}; }

  World world;
  FakeBackEnd backEnd;
  UiEvents ui;
  // These point into objects the world owns and are null until SetUp has run.
  DriveControl* left = nullptr;
  DriveControl* right = nullptr;
  DriveControl* throttle = nullptr;
};

using Held = std::vector<bool>;  // left, right, throttle

// Follows two fingers by their ids. Lifting finger 1 must not disturb finger 2, and the pressed
// look has to change along with the control.
TEST_F(HoldTest, TwoTouchesHoldTwoControlsAndLiftingOneReleasesOnlyIt) {
  Fingers({{1, Centre(*throttle), TouchPhase::Began}, {2, Centre(*left), TouchPhase::Began}});
  EXPECT_EQ(Pressed(), (Held{true, false, true}));
  EXPECT_TRUE(Look(*throttle));
  EXPECT_TRUE(Look(*left));
  // No touch report is fed in these frames, so the hold lasts on what Input kept from the last
  // one.
  StepFrames(world, 3);  // fingers resting: still held
  EXPECT_EQ(Pressed(), (Held{true, false, true}));

  Fingers({{1, Centre(*throttle), TouchPhase::Ended}, {2, Centre(*left), TouchPhase::Stationary}});
  EXPECT_EQ(Pressed(), (Held{true, false, false}));
  EXPECT_FALSE(Look(*throttle));
  Fingers({{2, Centre(*left), TouchPhase::Ended}});
  EXPECT_EQ(Pressed(), (Held{false, false, false}));
  EXPECT_FALSE(Look(*left));
}

// A finger isn't tied to the control it first landed on: moving it releases one and presses the
// next within a single frame, and coming in from empty ground presses too.
TEST_F(HoldTest, ASlidingThumbSteersFromOneControlToTheNext) {
  Fingers({{1, Centre(*left), TouchPhase::Began}});
  EXPECT_EQ(Pressed(), (Held{true, false, false}));
  Fingers({{1, Centre(*right), TouchPhase::Moved}});
  EXPECT_EQ(Pressed(), (Held{false, true, false}));
  Fingers({{1, {640, 300}, TouchPhase::Moved}});  // off every control
  EXPECT_EQ(Pressed(), (Held{false, false, false}));
  Fingers({{1, Centre(*left), TouchPhase::Moved}});
  EXPECT_EQ(Pressed(), (Held{true, false, false}));
}

// The second finger lands 30 off the centre, still inside a control that reaches 70 each way. The
// control is released with the last finger, not with the first one lifted.
TEST_F(HoldTest, AControlStaysHeldWhileAnyFingerIsOnIt) {
  Fingers({{1, Centre(*throttle), TouchPhase::Began}});
  Fingers({{1, Centre(*throttle), TouchPhase::Stationary},
           {2, Centre(*throttle) + Vec2(30, 30), TouchPhase::Began}});
  Fingers({{1, Centre(*throttle), TouchPhase::Ended},
           {2, Centre(*throttle) + Vec2(30, 30), TouchPhase::Stationary}});
  EXPECT_TRUE(throttle->pressed);
  Fingers({{2, Centre(*throttle), TouchPhase::Ended}});
  EXPECT_FALSE(throttle->pressed);
}

// The mouse behaves as one more finger while its button is down: it holds through idle frames,
// lets go over empty ground and takes hold of whatever it moves onto.
TEST_F(HoldTest, TheHeldMouseHoldsWhatItIsOver) {
  Frame([this](Input& in) { in.PointerPress(Centre(*throttle)); });
  EXPECT_TRUE(throttle->pressed);
  StepFrames(world, 2);
  EXPECT_TRUE(throttle->pressed);
  Frame([](Input& in) { in.PointerMove({640, 300}); });
  EXPECT_FALSE(throttle->pressed);
  Frame([this](Input& in) { in.PointerMove(Centre(*right)); });
  EXPECT_EQ(Pressed(), (Held{false, true, false}));
  Frame([this](Input& in) { in.PointerRelease(Centre(*right)); });
  EXPECT_EQ(Pressed(), (Held{false, false, false}));
  // Moving without a button down holds nothing; a click too quick to be held neither.
  Frame([this](Input& in) { in.PointerMove(Centre(*left)); });
  // Click reports a press and release together, so by the time holds are worked out nothing is
  // down and the control never becomes held.
  Frame([this](Input& in) { in.Click(Centre(*left)); });
  EXPECT_EQ(Pressed(), (Held{false, false, false}));
  EXPECT_FALSE(Look(*left));
}

// The hold ends only when both sources are off the control, whichever leaves first.
TEST_F(HoldTest, TouchAndMouseOnOneControlAreOneHold) {
  Fingers({{1, Centre(*throttle), TouchPhase::Began}});
  Frame([this](Input& in) { in.PointerPress(Centre(*throttle) + Vec2(20, 0)); });
  EXPECT_TRUE(throttle->pressed);
  Fingers({{1, Centre(*throttle), TouchPhase::Ended}});
  EXPECT_TRUE(throttle->pressed) << "the mouse still holds it";
  Frame([this](Input& in) { in.PointerRelease(Centre(*throttle)); });
  EXPECT_FALSE(throttle->pressed);
}

// Another source of the same controls (the keyboard) works them between the edges.
TEST_F(HoldTest, OnlyEdgesChangeAControlSoOtherSourcesAreNotOverridden) {
  // Stands in for the keyboard, writing the control directly with no pointer on it. Re-applying
  // "no finger here" every frame would clear it.
  throttle->SetPressed(true);  // a key went down
  StepFrames(world, 5);
  EXPECT_TRUE(throttle->pressed) << "no touch on it: the touch side must leave it alone";

  Fingers({{1, Centre(*left), TouchPhase::Began}});
  // The opposite case: the finger still rests on the control, but its press was delivered already
  // and must not be repeated each frame.
  left->SetPressed(false);  // the key of the same control came up
  StepFrames(world, 5);
  EXPECT_FALSE(left->pressed) << "the finger is still down, but it already had its edge";
  // The release edge finds the control already up and leaves it so; the throttle, held by its key,
  // is untouched.
  Fingers({{1, Centre(*left), TouchPhase::Ended}});
  EXPECT_FALSE(left->pressed);
  EXPECT_TRUE(throttle->pressed);
}

// One way for a held control to stop being available while the finger stays down.
struct HoldEnd {
  const char* name;
  std::function<void(World&, DriveControl&)> apply;
};

class HoldEndTest : public HoldTest, public ::testing::WithParamInterface<HoldEnd> {};

// A control that vanishes under a finger gets no lift report, so the router has to notice the loss
// itself; otherwise the throttle would stay on.
TEST_P(HoldEndTest, AHeldControlThatLeavesPlayIsReleased) {
  Fingers({{1, Centre(*throttle), TouchPhase::Began}});
  ASSERT_TRUE(throttle->pressed);
  GetParam().apply(world, *throttle);
  // No touches are fed: the release must come from the control's changed state alone.
  world.Frame(kFrame);
  EXPECT_FALSE(throttle->pressed);
  EXPECT_FALSE(Look(*throttle));
  // Shown again under the resting finger, it is held again.
  throttle->gameObject().SetActive(true);
  // Together with its neighbours this undoes every case's change at once, so the body needn't know
  // which case ran.
  throttle->gameObject().parent()->SetActive(true);
  throttle->gameObject().GetComponent<Button>()->interactable = true;
  // The finger was never lifted and never began again, yet it takes hold once the control is back.
  world.Frame(kFrame);
  EXPECT_TRUE(throttle->pressed);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, HoldEndTest,
    ::testing::Values(
        HoldEnd{"Hidden", [](World&, DriveControl& c) { c.gameObject().SetActive(false); }},
        HoldEnd{"GroupHidden",
                [](World&, DriveControl& c) { c.gameObject().parent()->SetActive(false); }},
        HoldEnd{"NotInteractable",
                [](World&, DriveControl& c) {
                  c.gameObject().GetComponent<Button>()->interactable = false;
                }}),
    [](const auto& param) { return std::string(param.param.name); });

// Holding uses the same stacking as clicking: the finger belongs to the top button alone, even
// when that button is no driving control.
TEST_F(HoldTest, AFingerHoldsOnlyTheTopmostButtonUnderIt) {
  // A dialog's button drawn over the throttle, as a later root.
  auto& dialog = world.CreateObject("Dialog");
  auto& ok = world.CreateObject("OK", &dialog);
  // Covers (1100,540)-(1280,720), which contains the whole throttle at (1120,560)-(1260,700).
  Place(ok, Box(1100, 540, 180, 180));
  auto& okButton = ok.AddComponent<Button>();
  Fingers({{1, Centre(*throttle), TouchPhase::Began}});
  EXPECT_FALSE(throttle->pressed);
  EXPECT_TRUE(okButton.pressedLook());
  EXPECT_FALSE(Look(*throttle));
  // With the dialog gone, the resting finger passes to the throttle on the next frame and OK loses
  // its pressed look.
  dialog.SetActive(false);
  world.Frame(kFrame);
  EXPECT_TRUE(throttle->pressed);
  EXPECT_FALSE(okButton.pressedLook());
}

// ---------------------------------------------------------------- image

TEST(ImageFill, LimitedToZeroToOne) {
  World world;
  auto& image = world.CreateObject("I").AddComponent<Image>();
  // NaN compares false with everything, so it needs an answer of its own; here it has to become 0,
  // an empty fill.
  const std::vector<std::pair<float, float>> cases = {
      {0.3f, 0.3f}, {-0.5f, 0.0f}, {1.7f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  for (const auto& [in, out] : cases) {
    image.SetFillAmount(in);
    EXPECT_FLOAT_EQ(image.fillAmount(), out) << "fill " << in;
  }
}

// The expected alpha is 1 minus the seconds passed on the chosen clock, stopping at 0. A frame is
// 1/60 s, so 30 frames give 0.5 at normal speed and 0 at double speed.
struct FadeCase {
  const char* name;
  bool ignoreTimeScale;
  double timeScale;
  int frames;
  float alpha;  // after fading 1 -> 0 over one second
};

class ImageFade : public ::testing::TestWithParam<FadeCase> {};

// The last argument of CrossFadeAlpha picks the clock: true runs on real frame time, false on time
// multiplied by the time scale. A scale of 0 therefore freezes only the scaled fade.
TEST_P(ImageFade, FollowsTheChosenClock) {
  const FadeCase& c = GetParam();
  World world;
  auto& image = world.CreateObject("I").AddComponent<Image>();
  world.SetTimeScale(c.timeScale);
  image.CrossFadeAlpha(0.0f, 1.0, c.ignoreTimeScale);
  StepFrames(world, c.frames);
  // The fade adds up many small steps, so a small absolute tolerance is allowed.
  EXPECT_NEAR(image.color.a, c.alpha, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Clocks, ImageFade,
                         ::testing::Values(FadeCase{"ScaledHalfway", false, 1, 30, 0.5f},
                                           FadeCase{"ScaledFrozenByPause", false, 0, 30, 1.0f},
                                           FadeCase{"UnscaledRunsThroughPause", true, 0, 30, 0.5f},
                                           FadeCase{"ScaledDoubleSpeedDone", false, 2, 30, 0.0f},
                                           FadeCase{"UnscaledIgnoresDoubleSpeed", true, 2, 30,
                                                    0.5f},
                                           FadeCase{"StopsAtTheTarget", false, 1, 90, 0.0f}),
                         [](const auto& param) { return std::string(param.param.name); });

// Runs `then` from its Update on the frame it is armed.
class Starter final : public Component {
 public:
  // Armed by the test, and empty at rest.
  std::function<void()> then;

 protected:
  void Update() override {
    // The exchange empties `then` before the call, so the function runs once, and one that arms a
    // new `then` isn't overwritten.
    if (then) std::exchange(then, nullptr)();
  }
};

// Counts the component hooks the world visits, to hold idle images to no per-frame cost, then
// checks that leaving them out doesn't delay a fade.
TEST(ImageFadeResting, RestingImagesAreLeftOutUntilAFadeStartsWhichRunsThatSameFrame) {
  World world;
  // Made before the images, so its Update runs ahead of theirs in the pass.
  auto& starter = world.CreateObject("Starter").AddComponent<Starter>();
  std::vector<Image*> images;
  for (int i = 0; i < 200; ++i) images.push_back(&world.CreateObject("I").AddComponent<Image>());
  // Lets the first frames' start-up work finish before the count is taken.
  StepFrames(world, 2);
  const uint64_t visits = world.hookVisits();
  StepFrames(world, 10);
  // At most 3 visits a frame, 30 in ten frames; visiting two hundred images once a frame would
  // make 2000.
  EXPECT_LE(world.hookVisits() - visits, 10u * 3u) << "two hundred images at rest";

  // Started from an object ahead of it in the Update pass, the fade takes this frame's step.
  starter.then = [&] { images.back()->CrossFadeAlpha(0.0f, 1.0, false); };
  StepFrames(world, 1);
  // One step of 1/60 has been taken in the very frame that started the fade. A fade that waited
  // for the next frame would still read 1 here.
  EXPECT_NEAR(images.back()->color.a, 1.0f - 1.0f / 60.0f, 1e-4);
  // That makes 30 frames, half of the one-second fade.
  StepFrames(world, 29);
  EXPECT_NEAR(images.back()->color.a, 0.5f, 1e-4);
  // 70 frames in all, ten past the end: alpha stays at exactly 0.
  StepFrames(world, 40);
  EXPECT_FLOAT_EQ(images.back()->color.a, 0.0f);
  // Done, it rests again; a second fade from outside any pass starts on the next frame.
  images.front()->CrossFadeAlpha(0.0f, 0.5, false);
  // 15 frames are 0.25 s, half of this 0.5 s fade.
  StepFrames(world, 15);
  EXPECT_NEAR(images.front()->color.a, 0.5f, 1e-4);
}

// A zero duration takes effect inside the call, with no frame stepped. A target of 3 is limited to
// 1, and 60 frames run well past the half second it needs.
TEST(ImageFadeTarget, ZeroDurationSetsAtOnceAndTargetsAreLimited) {
  World world;
  auto& image = world.CreateObject("I").AddComponent<Image>();
  image.CrossFadeAlpha(0.25f, 0.0, false);
  EXPECT_FLOAT_EQ(image.color.a, 0.25f);
  image.CrossFadeAlpha(3.0f, 0.5, false);
  StepFrames(world, 60);
  EXPECT_FLOAT_EQ(image.color.a, 1.0f);
}

// ---------------------------------------------------------------- slider

struct SliderCase {
  // `in` is the value set, `out` the value read back after limiting and, for a whole-number
  // slider, rounding.
  float min, max;
  bool whole;
  float in, out;
};

TEST(SliderValue, ClampedAndRoundedWhenWhole) {
  // In the last case -2.5 becomes -3, so halves round away from zero, as std::round does; rounding
  // up or to even would give -2.
  const std::vector<SliderCase> cases = {
      {0, 1, false, 0.5f, 0.5f},  {0, 1, false, 1.5f, 1.0f},   {0, 1, false, -2.0f, 0.0f},
      {0, 10, true, 3.4f, 3.0f},  {0, 10, true, 3.6f, 4.0f},   {0, 10, true, 12.2f, 10.0f},
      {0, 10, true, -0.4f, 0.0f}, {-5, 5, true, -2.5f, -3.0f},
  };
  World world;
  for (const auto& c : cases) {
    auto& slider = world.CreateObject("S").AddComponent<Slider>();
    // The range and the rounding flag are set before the value, since SetValue applies them as it
    // runs.
    slider.minValue = c.min;
    slider.maxValue = c.max;
    slider.wholeNumbers = c.whole;
    slider.SetValue(c.in);
    EXPECT_FLOAT_EQ(slider.value(), c.out)
        << c.min << ".." << c.max << " whole=" << c.whole << " set " << c.in;
  }
}

// Listeners receive the limited value, not the one asked for: 25 arrives as 10. Setting 4 again is
// no change and stays silent, and NaN leaves the value at 10.
TEST(SliderValue, ListenersHearOnlyChangesAndIgnoreNaN) {
  World world;
  auto& slider = world.CreateObject("S").AddComponent<Slider>();
  slider.maxValue = 10;
  std::vector<float> heard;
  slider.AddListener([&](float v) { heard.push_back(v); });
  slider.SetValue(4);
  slider.SetValue(4);
  slider.SetValue(25);
  slider.SetValue(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(heard, (std::vector<float>{4, 10}));
  EXPECT_FLOAT_EQ(slider.value(), 10);
}

// ---------------------------------------------------------------- keyboard and pad focus

// Keys, clicks and a pad fed the way the back-ends do, after the world began the frame.
class KeysAndPad final : public WorldSystem {
 public:
  // Sent afresh in every poll, so a button stays down until a test clears it, unlike the lists
  // below.
  Gamepad pad;
  std::vector<std::pair<Key, bool>> keys;  // key, down; fed once
  std::vector<Vec2> clicks;
  // No value means no touch report this frame; an empty list would be a report that no finger is
  // down.
  std::optional<std::vector<Touch>> touches;  // fed once
  void PollInput(World& world) override {
    world.input().SetGamepad(pad);
    // The exchange takes the report out and leaves none behind, so it is passed on once.
    if (touches) world.input().SetTouches(*std::exchange(touches, std::nullopt));
    // Fed in list order, which lets a test put Shift down before Tab within one frame.
    for (auto [key, down] : keys) {
      if (down) {
        world.input().PressKey(key);
      } else {
        world.input().ReleaseKey(key);
      }
    }
    keys.clear();
    for (Vec2 p : clicks) world.input().Click(p);
    clicks.clear();
  }
};

// Builds buttons under one full-canvas object and records their presses by name. The members are
// public because the case tables hold lambdas that work on a FocusTest& from outside the class.
class FocusTest : public ::testing::Test {
 public:
  void SetUp() override {
    feed.pad.connected = true;
    world.AddSystem(&feed);
    world.AddSystem(&ui);
    canvas = &world.CreateObject("Canvas");
    Place(*canvas, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
  }
  // A null parent means the shared canvas object, not a root. The listener captures the name by
  // value, as the parameter is gone by the time it runs.
  Button& Add(const std::string& name, const Layout& layout, GameObject* parent = nullptr) {
    auto& o = world.CreateObject(name, parent != nullptr ? parent : canvas);
    Place(o, layout);
    auto& b = o.AddComponent<Button>();
    b.AddListener([this, name] { pressed.push_back(name); });
    return b;
  }
  // A panel over the whole canvas in a colour of this opacity, drawn after what is there now.
  GameObject& Tint(const std::string& name, float alpha) {
    auto& o = world.CreateObject(name, canvas);
    Place(o, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    o.AddComponent<Image>().color = {0, 0, 0, alpha};
    return o;
  }
  // Reading order as the navigator sees it, worked out from the world alone, with no frame stepped
  // and no focus shown.
  std::vector<std::string> Order() {
    std::vector<std::string> names;
    for (Button* b : FocusNavigator::Reachable(world)) names.push_back(b->gameObject().name());
    return names;
  }
  // The buttons drawn with the focus, as the painter sees them.
  std::string Focused() {
    // Collects every button with the focused look, so two at once give "A,B" and fail the
    // comparison. It also checks that the navigator names the same button; empty means that no
    // focus is shown.
    std::string names;
    for (Button* b : world.FindObjectsOfType<Button>()) {
      if (b->focusedLook()) names += (names.empty() ? "" : ",") + b->gameObject().name();
    }
    Button* f = ui.focus().focused();
    EXPECT_EQ(f != nullptr ? f->gameObject().name() : "", names);
    return names;
  }
  void Frame() { world.Frame(kFrame); }
  // Takes two frames, down then up, so the next Tap of the same key is a fresh press and not a
  // hold.
  void Tap(Key key) {
    feed.keys = {{key, true}};
    Frame();
    feed.keys = {{key, false}};
    Frame();
  }
  // The parameter is a pointer to a Gamepad member, as in PadTap(&Gamepad::south), and the button
  // spends one frame down and one up.
  void PadTap(bool Gamepad::*button) {
    feed.pad.*button = true;
    Frame();
    feed.pad.*button = false;
    Frame();
  }

  World world;
  KeysAndPad feed;
  UiEvents ui;
  GameObject* canvas = nullptr;
  std::vector<std::string> pressed;
};

struct OrderCase {
  const char* name;
  std::vector<std::pair<std::string, Layout>> buttons;  // in the order they are made
  std::vector<std::string> order;
};

// Buttons are grouped into rows by how near their vertical centres are, then read left to right.
// With 80-high buttons, centres 30 apart (170 and 140) share a row and centres 50 apart (190 and
// 140) don't. Tall and Short both have their centre at y 200, so they form one row despite their
// different heights.
TEST_F(FocusTest, ReachesButtonsInReadingOrder) {
  const OrderCase cases[] = {
      {"a grid made out of order",
       {{"B2", Box(200, 200, 100, 80)},
        {"A1", Box(0, 0, 100, 80)},
        {"B1", Box(0, 200, 100, 80)},
        {"A2", Box(200, 0, 100, 80)}},
       {"A1", "A2", "B1", "B2"}},
      {"a column",
       {{"Bottom", Box(0, 400, 100, 80)},
        {"Top", Box(0, 0, 100, 80)},
        {"Mid", Box(0, 200, 100, 80)}},
       {"Top", "Mid", "Bottom"}},
      {"a row of unequal buttons level in the middle",
       {{"Tall", Box(300, 100, 100, 200)}, {"Short", Box(0, 175, 100, 50)}},
       {"Short", "Tall"}},
      {"a little out of line is still one row",
       {{"Right", Box(200, 130, 100, 80)}, {"Left", Box(0, 100, 100, 80)}},
       {"Left", "Right"}},
      {"half the height lower is the next row",
       {{"Low", Box(0, 150, 100, 80)}, {"High", Box(200, 100, 100, 80)}},
       {"High", "Low"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Walks a copy, because DestroyImmediate takes the child out of the list being read.
    for (GameObject* child : std::vector<GameObject*>(canvas->children())) {
      world.DestroyImmediate(*child);
    }
    for (const auto& [name, layout] : c.buttons) Add(name, layout);
    EXPECT_EQ(Order(), c.order);
  }
}

// One way to keep a button out of the focus order.
struct LeftOut {
  const char* name;
  std::function<void(World&, Button&)> apply;
};

class FocusLeavesOut : public FocusTest, public ::testing::WithParamInterface<LeftOut> {};

TEST_P(FocusLeavesOut, ButtonsTheFocusCannotStopOn) {
  Add("Kept", Box(0, 0, 100, 80));
  auto& group = world.CreateObject("Group", canvas);
  Place(group, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
  auto& out = Add("Out", Box(200, 0, 100, 80), &group);
  // Shows that Out was reachable to begin with, so its absence later is the case's doing.
  ASSERT_EQ(Order(), (std::vector<std::string>{"Kept", "Out"}));
  GetParam().apply(world, out);
  EXPECT_EQ(Order(), (std::vector<std::string>{"Kept"}));
}

// Some of these buttons could still be clicked; the focus is stricter. It also skips a button that
// has no listeners, lies off the canvas or doubles as a driving control.
INSTANTIATE_TEST_SUITE_P(
    Ways, FocusLeavesOut,
    ::testing::Values(
        LeftOut{"Hidden", [](World&, Button& b) { b.gameObject().SetActive(false); }},
        LeftOut{"ParentHidden",
                [](World&, Button& b) { b.gameObject().parent()->SetActive(false); }},
        LeftOut{"Disabled", [](World&, Button& b) { b.SetEnabled(false); }},
        LeftOut{"NotInteractable", [](World&, Button& b) { b.interactable = false; }},
        LeftOut{"NotFocusable", [](World&, Button& b) { b.focusable = false; }},
        // A full-screen blocker that only swallows clicks.
        LeftOut{"NothingListens", [](World&, Button& b) { b.RemoveAllListeners(); }},
        // A strip of levels slid along: the ones past the edge are not on show.
        LeftOut{"OffTheCanvas",
                [](World&, Button& b) {
                  // The box is pinned by its top-left corner, so it now starts at x 1300, beyond
                  // the canvas width of 1280.
                  b.gameObject().GetComponent<RectTransform>()->anchoredPosition = {1300, 0};
                }},
        LeftOut{"ADrivingControl",
                [](World&, Button& b) { b.gameObject().AddComponent<DriveControl>(); }}),
    [](const auto& param) { return std::string(param.param.name); });

// `over` lays something on a screen that holds Play at (0,0)-(100,80) and Quit at
// (200,0)-(300,80).
struct CoverCase {
  const char* name;
  std::function<void(FocusTest&)> over;  // builds something after the screen's two buttons
  std::vector<std::string> order;
};

// A button is left out when something drawn later hides it. The cases mark the limits: an opacity
// of 0.72 hides and 0.3 doesn't, a button's own child doesn't hide it, and neither does a panel
// over half its width.
TEST_F(FocusTest, WhatIsDrawnOverAButtonDecidesWhetherItIsReached) {
  const CoverCase cases[] = {
      {"a dialog's tint over the screen",
       [](FocusTest& t) {
         auto& dialog = t.Tint("Dialog", 0.72f);
         t.Add("OK", Box(500, 300, 100, 80), &dialog);
       },
       {"OK"}},
      {"a faint tint", [](FocusTest& t) { t.Tint("Haze", 0.3f); }, {"Play", "Quit"}},
      {"a button's own icon over its whole face",
       [](FocusTest& t) {
         // The icon hangs under Play itself, so although it is opaque and covers the whole face it
         // counts as part of the button.
         auto& icon = t.world.CreateObject("Icon", t.world.Find("Play"));
         Place(icon, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
         icon.AddComponent<Image>().color = {1, 1, 1, 1};
       },
       {"Play", "Quit"}},
      {"an unlock button laid over a play button, face and all",
       [](FocusTest& t) {
         // Unlock has Play's exact rect and an opaque image of its own, so it takes Play's place
         // at the head of the order.
         t.Add("Unlock", Box(0, 0, 100, 80)).gameObject().AddComponent<Image>().color = {1, 0, 0,
                                                                                         1};
       },
       {"Unlock", "Quit"}},
      {"a panel over only part of a button",
       [](FocusTest& t) {
         auto& part = t.world.CreateObject("Part", t.canvas);
         Place(part, Box(0, 0, 50, 80));
         part.AddComponent<Image>().color = {0, 0, 0, 1};
       },
       {"Play", "Quit"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (GameObject* child : std::vector<GameObject*>(canvas->children())) {
      world.DestroyImmediate(*child);
    }
    Add("Play", Box(0, 0, 100, 80));
    Add("Quit", Box(200, 0, 100, 80));
    // Runs after both buttons exist, so what it adds to the canvas is drawn over them.
    c.over(*this);
    EXPECT_EQ(Order(), c.order);
  }
}

// A script of steps on one column of three buttons. Each step starts from the focus the one before
// it left, so inserting or reordering steps changes what the later ones expect.
TEST_F(FocusTest, KeysAndThePadMoveTheFocusInReadingOrderAndPressIt) {
  Add("Top", Box(0, 0, 100, 80));
  Add("Middle", Box(0, 200, 100, 80));
  Add("Bottom", Box(0, 400, 100, 80));
  Frame();
  EXPECT_EQ(Focused(), "");  // nothing until a key or the pad is used

  struct Step {
    const char* what;
    std::function<void(FocusTest&)> act;
    const char* focused;
    std::vector<std::string> pressed;
  };
  using G = Gamepad;
  const Step steps[] = {
      {"the first press only shows it", [](FocusTest& t) { t.Tap(Key::Down); }, "Top", {}},
      {"Down", [](FocusTest& t) { t.Tap(Key::Down); }, "Middle", {}},
      {"Right", [](FocusTest& t) { t.Tap(Key::Right); }, "Bottom", {}},
      {"Down past the end wraps", [](FocusTest& t) { t.Tap(Key::Down); }, "Top", {}},
      {"Up wraps back", [](FocusTest& t) { t.Tap(Key::Up); }, "Bottom", {}},
      {"Left", [](FocusTest& t) { t.Tap(Key::Left); }, "Middle", {}},
      {"Tab", [](FocusTest& t) { t.Tap(Key::Tab); }, "Bottom", {}},
      {"Shift+Tab",
       [](FocusTest& t) {
         // Shift goes down first, so it is already held when Tab arrives in the same frame; Tab
         // then steps backwards, from Bottom to Middle.
         t.feed.keys = {{Key::LeftShift, true}, {Key::Tab, true}};
         t.Frame();
         t.feed.keys = {{Key::Tab, false}, {Key::LeftShift, false}};
         t.Frame();
       },
       "Middle",
       {}},
      {"Return presses", [](FocusTest& t) { t.Tap(Key::Return); }, "Middle", {"Middle"}},
      {"the d-pad", [](FocusTest& t) { t.PadTap(&G::dpadUp); }, "Top", {}},
      {"south presses", [](FocusTest& t) { t.PadTap(&G::south); }, "Top", {"Top"}},
      {"the other face buttons do nothing",
       [](FocusTest& t) {
         // Only south presses the focused button; these must neither press nor move.
         t.PadTap(&G::west);
         t.PadTap(&G::north);
         t.PadTap(&G::east);
       },
       "Top",
       {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // Cleared for each step, so a step's list holds its own presses alone.
    pressed.clear();
    step.act(*this);
    EXPECT_EQ(Focused(), step.focused);
    EXPECT_EQ(pressed, step.pressed);
  }
}

// In a grid Up and Down change the row and keep the column, wrapping between top and bottom, while
// Left and Right follow the reading order across row ends.
TEST_F(FocusTest, UpAndDownKeepToTheColumnInAGrid) {
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 3; ++col) {
      // Gives A1 to A3 in the top row and B1 to B3 below it, 200 apart each way.
      Add(std::string(1, static_cast<char>('A' + row)) + std::to_string(col + 1),
          Box(static_cast<float>(col) * 200, static_cast<float>(row) * 200, 100, 80));
    }
  }
  // The first key only shows the focus, on the first button.
  Tap(Key::Down);
  ASSERT_EQ(Focused(), "A1");
  const std::pair<Key, const char*> moves[] = {
      {Key::Right, "A2"}, {Key::Down, "B2"},  {Key::Down, "A2"},   // wraps to the top row
      {Key::Up, "B2"},    {Key::Right, "B3"}, {Key::Right, "A1"},  // on to the next in order
  };
  for (auto [key, expected] : moves) {
    Tap(key);
    EXPECT_EQ(Focused(), expected) << KeyName(key);
  }
}

// The stick has two thresholds: a push starts above one and ends below a lower one. The readings
// here place the first between 0.45 and 0.6 and the second between 0.3 and 0.4.
TEST_F(FocusTest, TheStickMovesPastItsLineAndAHeldDirectionRepeats) {
  for (int i = 0; i < 6; ++i) {
    Add("B" + std::to_string(i), Box(static_cast<float>(i) * 150, 0, 100, 80));
  }
  Tap(Key::Tab);
  ASSERT_EQ(Focused(), "B0");
  feed.pad.leftStick = {0.45f, 0};
  Frame();
  EXPECT_EQ(Focused(), "B0") << "short of the line";
  // Both axes are well over to one side, but the larger one decides, so this is a single step to
  // the right and not a second one down.
  feed.pad.leftStick = {0.6f, 0.55f};  // a little down as well: still one step, right
  Frame();
  EXPECT_EQ(Focused(), "B1");
  feed.pad.leftStick = {0.6f, 0};
  Frame();
  EXPECT_EQ(Focused(), "B1") << "the same push, still held";
  // Held: the first repeat after the delay, then one every kRepeatEvery.
  const int delayFrames = static_cast<int>(std::ceil(FocusNavigator::kRepeatDelay / kFrame));
  // The push has already lasted two frames, so this stops just short of the delay. The four frames
  // after it carry the hold past the delay, with room for one repeat.
  StepFrames(world, delayFrames - 3);
  EXPECT_EQ(Focused(), "B1");
  StepFrames(world, 4);
  EXPECT_EQ(Focused(), "B2");
  // One repeat interval, rounded up to whole frames, brings exactly one more step.
  StepFrames(world, static_cast<int>(std::ceil(FocusNavigator::kRepeatEvery / kFrame)));
  EXPECT_EQ(Focused(), "B3");
  // Eased back but past the release line it stays held; under it, it lets go.
  feed.pad.leftStick = {0.4f, 0};
  // 0.4 couldn't have started a push, but it keeps this one going, so the repeat still comes.
  StepFrames(world, static_cast<int>(std::ceil(FocusNavigator::kRepeatEvery / kFrame)));
  EXPECT_EQ(Focused(), "B4");
  feed.pad.leftStick = {0.3f, 0};
  // Half a second without a step shows that the direction was let go.
  StepFrames(world, 30);
  EXPECT_EQ(Focused(), "B4");
  feed.pad.leftStick = {0.6f, 0};
  // A new push moves at once, with no delay to wait out.
  Frame();
  EXPECT_EQ(Focused(), "B5");
}

// Touches and clicks press buttons without ever showing the focus, and a click hides one already
// shown. The focus remembers its place while hidden.
TEST_F(FocusTest, ATouchPlayerNeverSeesItAndAClickHidesIt) {
  Add("Play", Box(0, 0, 100, 80));
  Add("Quit", Box(200, 0, 100, 80));
  // On Quit, which covers (200,0)-(300,80).
  std::vector<Touch> finger{{1, {250, 40}, TouchPhase::Began}};
  for (int i = 0; i < 3; ++i) {
    feed.touches = finger;
    Frame();
    EXPECT_EQ(Focused(), "");
    finger[0].phase = TouchPhase::Stationary;
  }
  finger[0].phase = TouchPhase::Ended;
  feed.touches = finger;
  Frame();
  feed.clicks = {{50, 40}};
  Frame();
  // The finger's tap pressed Quit, then the separate click pressed Play.
  EXPECT_EQ(pressed, (std::vector<std::string>{"Quit", "Play"}));
  EXPECT_EQ(Focused(), "");

  // The first tap shows the focus on Play, the second moves it to Quit.
  Tap(Key::Right);
  Tap(Key::Right);
  EXPECT_EQ(Focused(), "Quit");
  feed.clicks = {{600, 600}};  // on nothing: a click all the same
  Frame();
  EXPECT_EQ(Focused(), "");
  // Back from the mouse, Return first shows where the focus stands; it presses only after.
  pressed.clear();
  Tap(Key::Return);
  EXPECT_EQ(Focused(), "Quit");
  EXPECT_TRUE(pressed.empty());
  Tap(Key::Return);
  EXPECT_EQ(pressed, (std::vector<std::string>{"Quit"}));
}

// While the dialog covers the screen only its own buttons can be reached, so the focus jumps to
// the first of them. Closing it returns the focus to Settings, where it stood before, not to the
// first button.
TEST_F(FocusTest, ADialogOverTheScreenTakesTheFocusAndGivesItBack) {
  Add("Play", Box(0, 0, 100, 80));
  Add("Settings", Box(200, 0, 100, 80));
  auto& dialog = Tint("Dialog", 0.7f);
  Add("Yes", Box(400, 300, 100, 80), &dialog);
  // This listener is added after the recording one from Add, so "No" is noted before the dialog
  // closes.
  Add("No", Box(600, 300, 100, 80), &dialog).AddListener([&dialog] { dialog.SetActive(false); });
  dialog.SetActive(false);
  Tap(Key::Right);
  Tap(Key::Right);
  ASSERT_EQ(Focused(), "Settings");

  dialog.SetActive(true);
  Frame();
  EXPECT_EQ(Focused(), "Yes");
  // With two buttons in the dialog, Left from the first wraps round to the last.
  Tap(Key::Left);
  EXPECT_EQ(Focused(), "No");
  Tap(Key::Return);
  EXPECT_EQ(pressed, (std::vector<std::string>{"No"}));
  EXPECT_EQ(Focused(), "Settings");
}

// While a driving control is in the open, arrows, Return and the pad belong to driving and no
// focus is shown, not even on Menu. Covering the control, as the pause screen does, brings the
// focus back.
TEST_F(FocusTest, UncoveredDrivingControlsKeepTheArrowsAndThePad) {
  Add("Menu", Box(0, 0, 100, 80));
  auto& throttle = Add("Throttle", Box(1000, 500, 150, 150));
  auto& drive = throttle.gameObject().AddComponent<DriveControl>();
  // Removes the recording listener that Add installed, leaving the throttle a plain driving
  // control.
  throttle.RemoveAllListeners();
  Tap(Key::Down);
  Tap(Key::Return);
  PadTap(&Gamepad::south);
  EXPECT_EQ(Focused(), "");
  EXPECT_TRUE(pressed.empty());
  EXPECT_FALSE(drive.pressed) << "the focus leaves the controls to the driving code";

  // The pause screen over the road: the focus is back, on the pause screen's buttons.
  auto& pause = Tint("Pause", 0.72f);
  Add("Resume", Box(500, 300, 100, 80), &pause).AddListener([&pause] { pause.SetActive(false); });
  Frame();
  EXPECT_EQ(Focused(), "Resume");
  PadTap(&Gamepad::south);
  // Pressing Resume hides the pause screen, which uncovers the throttle; the next Down is a
  // driving key again and shows nothing.
  EXPECT_EQ(pressed, (std::vector<std::string>{"Resume"}));
  Tap(Key::Down);
  EXPECT_EQ(Focused(), "");
}

// A video network showing one full-screen advert while `showing`.
class CoveringVideoAds final : public VideoAdNetwork {
 public:
  // Public so that the test can set up and read the network through the pointer it keeps.
  bool showing = true;
  int backs = 0;
  void Initialize(const std::string&) override {}
  bool IsReady(std::string_view) const override { return false; }
  void Show(std::string_view, ShowCallback) override {}
  void AppendLayers(std::vector<AdLayer>& out) const override {
    // With no layer added nothing covers the game, so the focus may return.
    if (!showing) return;
    AdLayer layer;
    layer.fullScreen = true;
    out.push_back(layer);
  }
  bool Back() override {
    // Counts the calls, so the test can tell that one press asked once, and returns true to say
    // that Back was used up here.
    ++backs;
    showing = false;
    return true;
  }
};

// With a full-screen layer up, the focus is hidden and neither south nor Return reaches the button
// beneath. East goes to the advert, and once it has closed the focus is back on Play.
TEST_F(FocusTest, AFullScreenAdvertTakesThePadAndItsBackButton) {
  Add("Play", Box(0, 0, 100, 80));
  Tap(Key::Down);
  ASSERT_EQ(Focused(), "Play");
  auto ads = std::make_unique<CoveringVideoAds>();
  // Taken before the move, since the world owns the network afterwards; it is valid as long as the
  // world keeps that network.
  auto* advert = ads.get();
  world.SetVideoAds(std::move(ads));
  Frame();
  EXPECT_EQ(Focused(), "");
  PadTap(&Gamepad::south);
  Tap(Key::Return);
  EXPECT_TRUE(pressed.empty());
  PadTap(&Gamepad::east);  // the pad's Back closes the advert, as Escape does
  EXPECT_EQ(advert->backs, 1);
  Frame();
  EXPECT_EQ(Focused(), "Play");
  PadTap(&Gamepad::south);
  EXPECT_EQ(pressed, (std::vector<std::string>{"Play"}));
}

// Feeds one Input a sequence of pad states and lists the buttons that went down in each frame.
// Every expectation depends on the frame before it, so the order of the table is part of the test.
TEST(PadEdges, AButtonOrAStickDirectionGoesDownOnceAndNotWhileBlocked) {
  struct Frame {
    const char* what;
    Gamepad pad;
    bool block;
    std::vector<PadButton> down;  // what GetPadButtonDown reports
  };
  // Builds a connected pad with only the named changes; a default Gamepad serves as the unplugged
  // one.
  auto pad = [](std::function<void(Gamepad&)> set) {
    Gamepad p;
    p.connected = true;
    set(p);
    return p;
  };
  // East pressed under the block still counts as held, so it isn't reported when the block ends.
  // The stick at (-0.3, -0.8) gives Up alone, as 0.3 is too little for Left, and the d-pad then
  // adds Left without repeating Up. Start, already down when the pad is plugged back in, does
  // count as going down.
  const Frame frames[] = {
      {"at rest", pad([](Gamepad&) {}), false, {}},
      {"south", pad([](Gamepad& p) { p.south = true; }), false, {PadButton::South}},
      {"still held", pad([](Gamepad& p) { p.south = true; }), false, {}},
      {"east, under an advert", pad([](Gamepad& p) { p.east = true; }), true, {}},
      {"east, once it is gone", pad([](Gamepad& p) { p.east = true; }), false, {}},
      {"stick up and a little left",
       pad([](Gamepad& p) {
         // Negative y is up on the stick, in line with the canvas, where y grows downwards.
         p.leftStick = {-0.3f, -0.8f};
       }),
       false,
       {PadButton::Up}},
      {"d-pad left beside it",
       pad([](Gamepad& p) {
         p.leftStick = {-0.3f, -0.8f};
         p.dpadLeft = true;
       }),
       false,
       {PadButton::Left}},
      {"stick swung right",
       pad([](Gamepad& p) {
         p.leftStick = {0.8f, 0};
       }),
       false,
       {PadButton::Right}},
      {"unplugged while held", Gamepad{}, false, {}},
      {"plugged back in, held", pad([](Gamepad& p) { p.start = true; }), false, {PadButton::Start}},
  };
  Input input;
  for (const auto& f : frames) {
    SCOPED_TRACE(f.what);
    // The new frame begins before its pad state is set, so the state just replaced becomes the one
    // to compare with.
    input.BeginFrame();
    input.SetGamepad(f.pad);
    // Blocks this frame alone; the next BeginFrame lifts it, as the later frames' reports show.
    if (f.block) input.Block();
    std::vector<PadButton> down;
    // Goes through the enum in its own order with Count as the end, so a frame with several
    // presses would have to list them in that order.
    for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) {
      if (input.GetPadButtonDown(static_cast<PadButton>(b)))
        down.push_back(static_cast<PadButton>(b));
    }
    EXPECT_EQ(down, f.down);
  }
}

}  // namespace
