// The mode and level selection screen of the main menu: four modes, two of them bought with
// coins, the sliding strip of missions and the grid of driving tests.
#include <array>
#include <string>

#include "game/game_constants.h"
#include "menus/level_selection_handler.h"
#include "scenes/menu_scene_parts.h"
#include "scenes/ui_builders.h"

namespace scenes {
namespace {

using engine::GameObject;
using engine::World;
using game::LevelSelectionHandler;
using Handler = LevelSelectionHandler;

// Missions sit this far apart on their strip; the strip slides 2500 units in all.
constexpr float kMissionSpacing = 360;
// The centre of the first button, measured from the strip's left edge. With buttons 260 wide, the
// first begins at 130; the tenth is centred at 260 + 9 * 360 = 3500 and ends at 3630, inside the
// strip's 3800.
constexpr float kFirstMissionX = 260;

// The mode's name heads the card, clear of the button, so a locked card still says what it is.
engine::Button& ModeCard(World& w, GameObject& panel, const std::string& name,
                         const std::string& title, const std::string& about, float x) {
  // The card takes the name with a suffix because the plain name belongs to the button inside it,
  // which is what the caller gets back.
  auto& card = Panel(w, &panel, name + "Card", At(x, 0.55f, 260, 340), kMenuCard);
  card.GetComponent<engine::Image>()->sprite = "card";
  Label(w, &card, "Name", At(0.5f, 0.15f, 240, 56), title, 34).color = kMenuAccent;
  Label(w, &card, "About", At(0.5f, 0.42f, 230, 110), about, 24);
  return MakeButton(w, &card, name, At(0.5f, 0.8f, 220, 80), "Play");
}

// Uses the same place and size as the card's Play button and is made after it, so it covers that
// button exactly. Neither is hidden here; the handler receives both.
engine::Button& UnlockOver(World& w, engine::Button& mode, const std::string& name, int price) {
  // Relies on the mode button being a direct child of its card, as it is when the card builder
  // made it.
  auto& card = *mode.gameObject().parent();
  return MakeButton(w, &card, name, At(0.5f, 0.8f, 220, 80), "Unlock " + std::to_string(price),
                    ButtonStyle::Danger);
}

void BuildModes(World& w, GameObject& screen, Handler& h) {
  auto& panel = Panel(w, &screen, "ModeSelection", Fill());
  h.modeSelectionPannel = &panel;
  Label(w, &panel, "Title", At(0.5f, 0.2f, 900, 80), "Choose a mode", 54);
  // The free mode has no unlock button, so its button is wired up but not stored in the handler as
  // the other three are.
  auto& free = ModeCard(w, panel, "FreeMode", "Free Ride", "Endless rides and pizza orders", 0.17f);
  OnClick<Handler>(free, h, [](Handler& s) { s.FreeModeClicked(); });
  auto& career =
      ModeCard(w, panel, "CareerMode", "Career", "Every customer against the clock", 0.39f);
  OnClick<Handler>(career, h, [](Handler& s) { s.CareerModeClicked(); });
  auto& missions = ModeCard(w, panel, "MissionMode", "Missions", "Ten missions, one by one", 0.61f);
  OnClick<Handler>(missions, h, [](Handler& s) { s.MissionModeClicked(); });
  auto& tests =
      ModeCard(w, panel, "DrivingTestMode", "Driving Tests", "Three tests, no collisions", 0.83f);
  OnClick<Handler>(tests, h, [](Handler& s) { s.DrivingLicenseModeClicked(); });
  h.careerMode = &career;
  h.missionMode = &missions;
  h.drivingTestMode = &tests;

  // The caption takes its price from the handler's constant, so a change there shows on the button
  // without an edit here.
  auto& careerUnlock = UnlockOver(w, career, "CareerUnlock", Handler::kCareerModePrice);
  OnClick<Handler>(careerUnlock, h, [](Handler& s) { s.UnlockCareerMode(); });
  auto& missionUnlock = UnlockOver(w, missions, "MissionUnlock", Handler::kMissionModePrice);
  OnClick<Handler>(missionUnlock, h, [](Handler& s) { s.UnlockMissionMode(); });
  auto& testUnlock = UnlockOver(w, tests, "DrivingTestUnlock", Handler::kDrivingTestModePrice);
  OnClick<Handler>(testUnlock, h, [](Handler& s) { s.UnlockDrivingtestMode(); });
  h.careerUnlockButton = &careerUnlock;
  h.missionUnlockButton = &missionUnlock;
  h.drivingTestUnlockButton = &testUnlock;
}

void BuildMissions(World& w, GameObject& screen, Handler& h) {
  auto& panel = Panel(w, &screen, "MissionSelection", Fill());
  // This panel and the driving tests start hidden, which leaves the mode choice as the one shown
  // when the screen opens.
  panel.SetActive(false);
  h.missionSelectionPannel = &panel;
  Label(w, &panel, "Title", At(0.5f, 0.2f, 900, 80), "Missions", 54);
  auto& strip = Panel(w, &panel, "MissionStrip", {{0, 0.55f}, {0, 0.55f}, {0, 0}, {3800, 300}});
  // With the pivot on the left edge, sliding the strip means changing its x alone: 0 shows the
  // start and negative values bring later missions in.
  strip.GetComponent<engine::RectTransform>()->pivot = {0, 0.5f};
  h.missionPannel = &strip;
  // Missions count from 1 in names, captions and the number passed on click, while the time table
  // counts from 0, hence m - 1 for the lookup.
  for (int m = 1; m <= game::GameConstants::kMissionCount; ++m) {
    const float x = kFirstMissionX + kMissionSpacing * static_cast<float>(m - 1);
    auto& button = MakeButton(w, &strip, "Mission" + std::to_string(m),
                              {{0, 0.5f}, {0, 0.5f}, {x, 0}, {260, 240}}, std::to_string(m));
    // The cast drops any fraction, so the card shows whole seconds.
    const auto seconds =
        static_cast<int>(game::GameConstants::missionsTime[static_cast<size_t>(m - 1)]);
    auto& time = Label(w, &button.gameObject(), "Time", At(0.5f, 0.85f, 260, 40),
                       std::to_string(seconds) + " s", 24);
    // Child 0 is the caption made along with the button; the time label was added after it, so the
    // index still holds. Copying its colour keeps the two texts alike.
    time.color = button.gameObject().GetChild(0)->GetComponent<engine::Text>()->color;
    OnClick<Handler>(button, h, [m](Handler& s) { s.MissionsPlayLevel(m); });
  }
  auto& left = MakeButton(w, &panel, "MissionLeft", At(0, 0.55f, 90, 120, 60, 0), "");
  left.gameObject().GetComponent<engine::Image>()->sprite = "arrow-left";
  // The strip starts at its left end, so there is nothing to slide back to yet.
  left.interactable = false;
  OnClick<Handler>(left, h, [](Handler& s) { s.MissionMoveLeft(); });
  auto& right = MakeButton(w, &panel, "MissionRight", At(1, 0.55f, 90, 120, -60, 0), "");
  right.gameObject().GetComponent<engine::Image>()->sprite = "arrow-right";
  OnClick<Handler>(right, h, [](Handler& s) { s.MissionMoveRight(); });
  h.missionLeftBtn = &left.gameObject();
  h.missionRightButton = &right.gameObject();
}

void BuildDrivingTests(World& w, GameObject& screen, Handler& h) {
  auto& panel = Panel(w, &screen, "DrivingTestSelection", Fill());
  panel.SetActive(false);
  h.drivingTestPannel = &panel;
  // The grid comes first: the handler finds the test buttons under child 0.
  auto& grid = Panel(w, &panel, "TestGrid", At(0.5f, 0.55f, 1000, 300));
  // Indexed by test number minus one, so the test count must not exceed these three names.
  const std::array<const char*, 3> names = {"Beginner", "Advance", "Pro"};
  for (int t = 1; t <= game::GameConstants::kDrivingTestCount; ++t) {
    // The centres fall at 0.17, 0.5 and 0.83 of a grid 1000 wide, which leaves 50 between buttons
    // of 280.
    auto& button = MakeButton(w, &grid, "Test" + std::to_string(t),
                              At(0.17f + 0.33f * static_cast<float>(t - 1), 0.5f, 280, 240),
                              names[static_cast<size_t>(t - 1)]);
    OnClick<Handler>(button, h, [t](Handler& s) { s.DrivingTestPlayLevel(t); });
  }
  Label(w, &panel, "Title", At(0.5f, 0.2f, 900, 80), "Driving Tests", 54);
}

}  // namespace

GameObject& BuildLevelSelection(World& world, GameObject& canvas) {
  auto& screen = Panel(world, &canvas, "LevelSelection", Fill(), kMenuBackdrop);
  screen.SetActive(false);
  // One handler sits on the screen itself and is shared by the three builders below, each of which
  // fills in its own panel and buttons.
  auto& handler = screen.AddComponent<Handler>();
  handler.buttonclicksound = world.clips().Load("sounds/click.ogg");
  BuildModes(world, screen, handler);
  BuildMissions(world, screen, handler);
  BuildDrivingTests(world, screen, handler);
  return screen;
}

}  // namespace scenes
