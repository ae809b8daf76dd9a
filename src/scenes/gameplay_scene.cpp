// The gameplay scene: the controller with its countdown and every object it switches.
#include <initializer_list>
#include <string>
#include <vector>

#include "game/auto_text.h"
#include "game/blackout.h"
#include "game/coins_text.h"
#include "game/game_constants.h"
#include "game/gameplay_script.h"
#include "game/keyboard_controls.h"
#include "game/player_trigger_handler.h"
#include "game/roratebtn.h"
#include "game/rotatebreak.h"
#include "game/spawn_handler.h"
#include "game/timer_script.h"
#include "platform/audio.h"
#include "platform/render.h"
#include "platform/vehicle.h"
#include "scenes/gameplay_parts.h"
#include "scenes/scenes.h"
#include "scenes/ui_builders.h"

namespace scenes {
namespace {

using engine::Color;
using engine::GameObject;
using engine::World;
using game::GamePlayScript;

constexpr Color kScreenTint{0, 0, 0, 0.75f};

using Built = GamePlayParts;

void BuildCameras(World& w, Built& b) {
  auto& mainCamera = w.CreateObject("MainCamera");
  mainCamera.SetTag("MainCamera");
  mainCamera.AddComponent<engine::Camera>();
  b.bikeCamera = &w.CreateObject("BikeCamera");
  b.bikeCamera->SetActive(false);

  b.callingScene = &w.CreateObject("callingScene");
  b.callingscene = &w.CreateObject("callingscene");
  for (int m = 1; m <= game::GameConstants::kMissionCount; ++m) {
    auto& cam = w.CreateObject("CallCamera" + std::to_string(m), b.callingscene);
    cam.SetActive(false);
    b.cousCam.push_back(&cam);
    auto& caller = w.CreateObject("Caller" + std::to_string(m), b.callingscene);
    b.callers.push_back(&caller.AddComponent<engine::Animator>());
  }
}

GameObject& Screen(World& w, Built& b, const std::string& name, const std::string& title) {
  auto& screen = Panel(w, b.canvas, name, Fill(), kScreenTint);
  Label(w, &screen, "Title", At(0.5f, 0.3f, 800, 80), title, 56);
  screen.SetActive(false);
  return screen;
}

void Wire(Built& b, engine::Button& button, void (GamePlayScript::*handler)()) {
  b.wiring.emplace_back(&button, handler);
}

void BuildHud(World& w, Built& b) {
  b.canvas = &Panel(w, nullptr, "Canvas", Fill());

  b.gpButtons = &Panel(w, b.canvas, "gpButtons", Fill());
  Wire(b, MakeButton(w, b.gpButtons, "PauseButton", At(1, 0, 90, 90, -60, 60), "II"),
       &GamePlayScript::Pause);

  b.driveButtons = &Panel(w, b.canvas, "driveButtons", Fill());
  b.bikeControlBtns = &Panel(w, b.canvas, "BikeControlBtns", Fill());
  auto control = [&](const char* name, const Place& place, const char* caption) {
    return &MakeButton(w, b.bikeControlBtns, name, place, caption)
                .gameObject()
                .AddComponent<engine::DriveControl>();
  };
  auto& keys = w.CreateObject("KeyboardControls").AddComponent<game::KeyboardControls>();
  keys.leftButton = control("Left", At(0, 1, 130, 130, 90, -90), "<");
  keys.rightButton = control("Right", At(0, 1, 130, 130, 240, -90), ">");
  keys.brakeButton = control("Brake", At(1, 1, 130, 130, -240, -90), "Brake");
  keys.raceButton = control("Throttle", At(1, 1, 130, 130, -90, -90), "Go");
  keys.nitroButton = control("Nitro", At(1, 1, 110, 110, -90, -250), "N2O");
  b.controls = {keys.raceButton, keys.brakeButton, keys.leftButton, keys.rightButton,
                keys.nitroButton};
  // Pedal icons that tilt while pressed; the controls call their tilt handlers.
  keys.raceButton->gameObject().GetChild(0)->AddComponent<game::Roratebtn>();
  keys.brakeButton->gameObject().GetChild(0)->AddComponent<game::rotatebreak>();
  b.bikeControlBtns->SetActive(false);

  auto& gauge = Panel(w, b.canvas, "ParkingGauge", At(0.5f, 0.75f, 360, 36), {0.2f, 0.9f, 0.3f, 1});
  b.parkingImg = gauge.GetComponent<engine::Image>();
  b.parkingImg->SetFillAmount(0);
  gauge.SetActive(false);

  b.citymap =
      &Panel(w, b.canvas, "citymap", At(1, 0, 220, 220, -130, 230), {0.1f, 0.1f, 0.1f, 0.8f});
  b.citymap->SetActive(false);

  auto& timerPanel = Panel(w, b.canvas, "TimerPanel", At(0.5f, 0, 200, 70, 0, 50), {0, 0, 0, 0.6f});
  b.timeText = &Label(w, &timerPanel, "TimerText", Fill(), "15", 44);

  // Indicators: child 0 the rolling total, child 1 (and 2 for XP) the award labels.
  b.coins = &Panel(w, b.canvas, "Coins", At(0, 0, 220, 60, 130, 50), {0, 0, 0, 0.6f});
  Label(w, b.coins, "CoinsTotal", Fill(), "0", 36)
      .gameObject()
      .AddComponent<game::CoinsText>()
      .current = game::CoinsText::Currency::Coins;
  Label(w, b.coins, "CoinsAmount", At(0.5f, 1, 200, 40, 0, 30), "", 30)
      .gameObject()
      .SetActive(false);
  b.xp = &Panel(w, b.canvas, "XP", At(0, 0, 220, 60, 130, 120), {0, 0, 0, 0.6f});
  Label(w, b.xp, "XPTotal", Fill(), "0", 36).gameObject().AddComponent<game::CoinsText>().current =
      game::CoinsText::Currency::XP;
  Label(w, b.xp, "XPGain", At(0.5f, 1, 200, 40, 0, 30), "XP Earned", 30)
      .gameObject()
      .SetActive(false);
  Label(w, b.xp, "XPLoss", At(0.5f, 1, 200, 40, 0, 30), "", 30).gameObject().SetActive(false);
}

// A dialog whose label is the first child of its first child, typed out, with its OK below.
GameObject& Dialog(World& w, Built& b, const std::string& name, const std::string& labelName,
                   const std::string& okName, void (GamePlayScript::*ok)()) {
  auto& screen = Panel(w, b.canvas, name, Fill(), kScreenTint);
  auto& box = Panel(w, &screen, "Box", At(0.5f, 0.45f, 960, 300), {0.98f, 0.95f, 0.85f, 1});
  auto& label = Label(w, &box, labelName, At(0.5f, 0.4f, 900, 180), "", 32);
  label.color = {0.1f, 0.1f, 0.1f, 1};
  auto& okButton = MakeButton(w, &box, okName, At(0.5f, 1, 220, 70, 0, -55), "OK");
  Wire(b, okButton, ok);
  auto& typewriter = label.gameObject().AddComponent<game::AutoText>();
  typewriter.okButton = &okButton.gameObject();
  typewriter.textAudio = w.clips().Load("sounds/typewriter.ogg");
  screen.SetActive(false);
  return screen;
}

struct ScreenButton {
  const char* name;
  const char* caption;
  void (GamePlayScript::*handler)();
};

// A column of buttons in the middle of a screen; returns the first.
engine::Button& Buttons(World& w, Built& b, GameObject& screen,
                        std::initializer_list<ScreenButton> buttons) {
  engine::Button* first = nullptr;
  float y = 0;
  for (const auto& entry : buttons) {
    auto& button = MakeButton(w, &screen, entry.name, At(0.5f, 0.5f, 300, 80, 0, y), entry.caption);
    Wire(b, button, entry.handler);
    if (first == nullptr) first = &button;
    y += 100;
  }
  return *first;
}

void BuildScreens(World& w, Built& b) {
  using G = GamePlayScript;
  b.pauseScreen = &Screen(w, b, "pauseScreen", "Paused");
  Buttons(w, b, *b.pauseScreen,
          {{"ResumeButton", "Resume", &G::Resume},
           {"PauseRestartButton", "Restart", &G::Restart},
           {"PauseHomeButton", "Home", &G::Home}});

  b.levelfailScreen = &Screen(w, b, "levelfailScreen", "Level Failed");
  Buttons(w, b, *b.levelfailScreen,
          {{"FailRestartButton", "Restart", &G::Restart}, {"FailHomeButton", "Home", &G::Home}});

  b.levelcompleteScreen = &Screen(w, b, "levelcompleteScreen", "Level Complete");
  b.nextlevelbtn = &Buttons(w, b, *b.levelcompleteScreen,
                            {{"nextlevelbtn", "Next", &G::NextLevel},
                             {"CompleteRestartButton", "Restart", &G::Restart},
                             {"CompleteHomeButton", "Home", &G::Home}})
                        .gameObject();

  b.objectiveScreen = &Dialog(w, b, "objectiveScreen", "ObjectiveText", "ObjectiveOK",
                              &GamePlayScript::OK_ButtonPressed);
  b.startObjectiveScreen = &Dialog(w, b, "StartObjectiveScreen", "OrderText", "OrderOK",
                                   &GamePlayScript::CloseFirstOrder);
  b.rateScreen = &Screen(w, b, "rateScreen", "Enjoying the ride?");
  Buttons(w, b, *b.rateScreen,
          {{"RateButton", "Rate", &G::Rate}, {"NotNowButton", "Not now", &G::NotNow}});

  const char* licenceNames[3] = {"beginnerDrivingLicense", "advanceDrivingLicense",
                                 "proDrivingLicense"};
  const char* licenceTitles[3] = {"Beginner Licence", "Advance Licence", "Pro Licence"};
  for (int i = 0; i < 3; ++i) {
    auto& licence =
        Panel(w, b.canvas, licenceNames[i], At(0.5f, 0.5f, 520, 320), {0.2f, 0.45f, 0.85f, 1});
    Label(w, &licence, "Title", Fill(), licenceTitles[i], 44);
    licence.SetActive(false);
    b.licences[i] = &licence;
  }

  b.conversationPanel = &Panel(w, b.canvas, "ConversationPanelWindow", Fill());
  b.conversationBox = &Panel(w, b.conversationPanel, "ConversationDialogbox",
                             At(0.5f, 1, 1000, 160, 0, -120), {1, 1, 1, 0.9f});
  Label(w, b.conversationBox, "ConversationText", Fill(), "", 30);
  b.conversationBox->SetActive(false);
  Wire(b, MakeButton(w, b.conversationPanel, "EndCallButton", At(1, 1, 200, 70, -140, -60), "Skip"),
       &GamePlayScript::OkGotIt);

  // Black at every stop, fading back by itself.
  auto& black = Panel(w, b.canvas, "Blackout", Fill(), {0, 0, 0, 1});
  b.blackoutImg = black.GetComponent<engine::Image>();
  black.AddComponent<game::Blackout>();
  black.SetActive(false);
}

void BuildController(World& w, Built& b) {
  // Built last so its creation step runs after every other object's.
  auto& manager = w.CreateObject("GamePlayManager");
  auto& timer = manager.AddComponent<game::TimerScript>();
  timer.timeText = b.timeText;

  auto& c = manager.AddComponent<GamePlayScript>();
  c.gpButtons = b.gpButtons;
  c.driveButtons = b.driveButtons;
  c.nextlevelbtn = b.nextlevelbtn;
  c.levelfailScreen = b.levelfailScreen;
  c.levelcompleteScreen = b.levelcompleteScreen;
  c.pauseScreen = b.pauseScreen;
  c.objectiveScreen = b.objectiveScreen;
  c.rateScreen = b.rateScreen;
  c.Coins = b.coins;
  c.XP = b.xp;
  c.beginnerDrivingLicense = b.licences[0];
  c.advanceDrivingLicense = b.licences[1];
  c.proDrivingLicense = b.licences[2];
  c.StartObjectiveScreen = b.startObjectiveScreen;
  c.BikeControlBtns = b.bikeControlBtns;
  c.citymap = b.citymap;
  c.callingscene = b.callingscene;
  c.BikeCamera = b.bikeCamera;
  c.ConversationPanelWindow = b.conversationPanel;
  c.ConversationDialogbox = b.conversationBox;
  auto& clips = w.clips();
  c.buttonclickSound = clips.Load("sounds/click.ogg");
  c.levelfailedSound = clips.Load("sounds/levelfailed.ogg");
  c.levelcompleteSound = clips.Load("sounds/levelcomplete.ogg");
  c.gpSound = clips.Load("sounds/driving_music.ogg");
  for (int i = 0; i < 11; ++i) {
    const auto n = std::to_string(i + 1);
    c.TalkingMale.push_back(clips.Load("voices/male_" + n + ".ogg"));
    c.TalkingFemale.push_back(clips.Load("voices/female_" + n + ".ogg"));
  }
  c.traffic = b.traffic;
  c.waypointSystem = b.waypointSystem;
  c.map = b.map;
  c.spawnhandler = b.spawner;
  for (auto* cam : b.cousCam) c.cousCam.emplace_back(cam);
  for (auto* caller : b.callers) c.anim.emplace_back(caller);
  c.callingScene = b.callingScene;

  const auto thankYou = clips.Load("sounds/thankyou.ogg");
  for (auto* handler : b.vehicles) {
    auto& drive = *handler->gameObject().GetComponent<engine::Vehicle>();
    drive.controls = b.controls;
    handler->spawnScript = b.spawner;
    handler->parkingImg = b.parkingImg;
    handler->blackoutImg = b.blackoutImg;
    handler->Driver_Thankining = thankYou;
    handler->ControlBtns = b.bikeControlBtns;
    handler->citymap = b.citymap;
  }

  engine::Ref<GamePlayScript> controller(&c);
  for (auto& [button, handler] : b.wiring) {
    button->AddListener([controller, handler = handler] {
      if (auto* target = controller.get()) (target->*handler)();
    });
  }
}

}  // namespace

engine::SceneBuild BuildGamePlay(World& world) {
  Built built;
  BuildLevel(world, built);
  BuildCameras(world, built);
  co_yield 0.25f;
  BuildHud(world, built);
  co_yield 0.5f;
  BuildScreens(world, built);
  co_yield 0.75f;
  BuildController(world, built);
}

}  // namespace scenes
