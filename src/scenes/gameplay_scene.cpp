// The gameplay scene: the controller with its countdown and every object it switches.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "ads/show_ads.h"
#include "game/auto_text.h"
#include "game/blackout.h"
#include "game/camera_follow_player.h"
#include "game/city_map.h"
#include "game/coins_text.h"
#include "game/game_constants.h"
#include "game/gamepad_controls.h"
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
#include "scenes/ads_scenes.h"
#include "scenes/gameplay_parts.h"
#include "scenes/scenes.h"
#include "scenes/ui_builders.h"

namespace scenes {
namespace {

using engine::Color;
using engine::GameObject;
using engine::World;
using game::GamePlayScript;

constexpr Color kScreenTint{0.02f, 0.03f, 0.08f, 0.72f};
// Screen cards: their width, the room the ribbon takes at the top, an emblem's row, a button's.
constexpr float kCardWidth = 560;
constexpr float kCardTop = 70;
constexpr float kEmblem = 120;
constexpr float kButtonStep = 100;

using Built = GamePlayParts;

void BuildCameras(World& w, Built& b) {
  auto& mainCamera = w.CreateObject("MainCamera");
  mainCamera.SetTag("MainCamera");
  mainCamera.AddComponent<engine::Camera>();
  mainCamera.AddComponent<game::CameraFollowPlayer>();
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

// Decoration under a screen's ribbon: "stars" (three, the middle one larger), "rating" (five)
// or "failed" (a cross on a red disc).
void Emblem(World& w, GameObject& card, const std::string& kind) {
  auto& row = Panel(w, &card, "Emblem", At(0.5f, 0, 400, kEmblem, 0, kCardTop + kEmblem * 0.5f));
  if (kind == "stars") {
    Icon(w, &row, "Star1", At(0.5f, 0.5f, 76, 76, -96, 10), "star", palette::kGold);
    Icon(w, &row, "Star2", At(0.5f, 0.5f, 100, 100, 0, -4), "star", palette::kGold);
    Icon(w, &row, "Star3", At(0.5f, 0.5f, 76, 76, 96, 10), "star", palette::kGold);
  } else if (kind == "rating") {
    for (int i = 0; i < 5; ++i) {
      Icon(w, &row, "Star" + std::to_string(i + 1),
           At(0.5f, 0.5f, 64, 64, static_cast<float>(i - 2) * 72, 0), "star", palette::kGold);
    }
  } else {
    auto& disc = Icon(w, &row, "Badge", At(0.5f, 0.5f, 92, 92), "circle", palette::kRed);
    Icon(w, &disc.gameObject(), "Cross", At(0.5f, 0.5f, 56, 56), "cross");
  }
}

// A full-screen tint with a card in the middle: a ribbon with the title across its top edge,
// an optional emblem under it, then room for `buttons` buttons (see Buttons).
GameObject& Screen(World& w, Built& b, const std::string& name, const std::string& title,
                   Color accent, int buttons, const char* emblem = nullptr) {
  auto& screen = Panel(w, b.canvas, name, Fill(), kScreenTint);
  const float height = kCardTop + (emblem != nullptr ? kEmblem : 0) + kButtonStep * buttons + 30;
  auto& card = Panel(w, &screen, "Card", At(0.5f, 0.5f, kCardWidth, height), palette::kCard);
  card.GetComponent<engine::Image>()->sprite = "card";
  auto& ribbon = Panel(w, &card, "Ribbon", At(0.5f, 0, kCardWidth - 60, 96), accent);
  ribbon.GetComponent<engine::Image>()->sprite = "button";
  auto& label = Label(w, &ribbon, "Title", Inset(16, 0, 16, 8), title, 46);
  label.outline = palette::kShade;
  if (emblem != nullptr) Emblem(w, card, emblem);
  screen.SetActive(false);
  return screen;
}

void Wire(Built& b, engine::Button& button, void (GamePlayScript::*handler)()) {
  b.wiring.emplace_back(&button, handler);
}

// A pill of the HUD: its total on the right of an icon, its award labels beside it.
GameObject& Indicator(World& w, Built& b, const char* name, float y) {
  auto& panel = Panel(w, b.canvas, name, At(0, 0, 236, 64, 138, y), palette::kHud);
  panel.GetComponent<engine::Image>()->sprite = "round";
  return panel;
}

void IndicatorIcon(World& w, GameObject& panel, const char* sprite, Color color) {
  Icon(w, &panel, "Icon", At(0, 0.5f, 46, 46, 36, 0), sprite, color);
}

// An award that pops up beside its indicator.
engine::Text& AwardLabel(World& w, GameObject& panel, const char* name, const char* text,
                         Color color) {
  auto& label = Label(w, &panel, name, At(1, 0.5f, 200, 56, 112, 0), text, 32);
  label.color = color;
  label.outline = palette::kShade;
  label.alignment = engine::Text::Align::Left;
  label.gameObject().SetActive(false);
  return label;
}

engine::Text& IndicatorTotal(World& w, GameObject& panel, const char* name) {
  auto& total = Label(w, &panel, name, Inset(66, 0, 18, 0), "0", 36);
  total.alignment = engine::Text::Align::Left;
  return total;
}

// A driving control's disc, at rest and while held.
constexpr engine::Color kUnlit{1, 1, 1, 0.2f};
constexpr engine::Color kLit{1, 1, 1, 0.55f};

template <class Tilt>
void TiltOnPress(engine::DriveControl& control, Tilt& tilt) {
  control.AddPressListener([ref = engine::Ref<Tilt>(&tilt)](bool down) {
    auto* t = ref.get();
    if (t == nullptr) return;
    if (!t->isActiveAndEnabled()) {
      // Hidden controls cannot animate; let go, the pedal is upright when it shows again.
      if (!down) t->transform().localRotation = engine::Quat(1, 0, 0, 0);
      return;
    }
    down ? t->RotateTo45() : t->RotateTo0();
  });
}

void BuildHud(World& w, Built& b) {
  b.canvas = &Panel(w, nullptr, "Canvas", Fill());

  b.gpButtons = &Panel(w, b.canvas, "gpButtons", Fill());
  auto& pause =
      MakeButton(w, b.gpButtons, "PauseButton", At(1, 0, 96, 96, -68, 66), "", ButtonStyle::Hud);
  Icon(w, &pause.gameObject(), "Icon", At(0.5f, 0.5f, 46, 46), "pause");
  // Start, Escape and Back pause; a focus resting here would pause on a press meant for nitro.
  pause.focusable = false;
  Wire(b, pause, &GamePlayScript::Pause);

  b.bikeControlBtns = &Panel(w, b.canvas, "BikeControlBtns", Fill());
  // Round see-through controls in the thumbs' reach: steering bottom left, pedals and nitro
  // bottom right, each with its icon as first child.
  auto control = [&](const char* name, const Place& place, const char* sprite, Color tint,
                     const char* caption) {
    auto& object = Panel(w, b.bikeControlBtns, name, place, kUnlit);
    auto* disc = object.GetComponent<engine::Image>();
    disc->sprite = "disc";
    object.AddComponent<engine::Button>();
    const float icon = place.size.x * (caption[0] != '\0' ? 0.42f : 0.5f);
    const float lift = caption[0] != '\0' ? -place.size.y * 0.08f : 0;
    Icon(w, &object, "Icon", At(0.5f, 0.5f, icon, icon, 0, lift), sprite, tint);
    if (caption[0] != '\0') {
      auto& label =
          Label(w, &object, "Caption", At(0.5f, 1, place.size.x, 30, 0, -30), caption, 20);
      label.outline = palette::kShade;
    }
    auto& drive = object.AddComponent<engine::DriveControl>();
    // Lit while held, whether a finger, a key or a pad holds it: the player sees what the
    // car hears.
    drive.AddPressListener([ref = engine::Ref<engine::Image>(disc)](bool down) {
      if (auto* d = ref.get()) d->color = down ? kLit : kUnlit;
    });
    return &drive;
  };
  const Color iconWhite{1, 1, 1, 0.92f};
  auto& keys = w.CreateObject("KeyboardControls").AddComponent<game::KeyboardControls>();
  keys.leftButton = control("Left", At(0, 1, 150, 150, 110, -110), "arrow-left", iconWhite, "");
  keys.rightButton = control("Right", At(0, 1, 150, 150, 282, -110), "arrow-right", iconWhite, "");
  keys.brakeButton =
      control("Brake", At(1, 1, 150, 150, -298, -104), "pedal", {1, 0.55f, 0.5f, 0.95f}, "BRAKE");
  keys.raceButton =
      control("Throttle", At(1, 1, 172, 172, -116, -116), "pedal", {0.6f, 1, 0.62f, 0.95f}, "GO");
  keys.nitroButton =
      control("Nitro", At(1, 1, 116, 116, -116, -282), "bolt", {0.5f, 0.85f, 1, 0.95f}, "N2O");
  b.controls = {keys.raceButton, keys.brakeButton, keys.leftButton, keys.rightButton,
                keys.nitroButton};
  keys.gameObject().AddComponent<game::GamepadControls>().controls = b.controls;
  // Pedal icons that tilt while pressed: the controls call their tilt handlers as they go
  // down and come up, whether a finger, a key or a gamepad presses them.
  TiltOnPress(*keys.raceButton,
              keys.raceButton->gameObject().GetChild(0)->AddComponent<game::Roratebtn>());
  TiltOnPress(*keys.brakeButton,
              keys.brakeButton->gameObject().GetChild(0)->AddComponent<game::rotatebreak>());
  b.bikeControlBtns->SetActive(false);

  // Between the two groups of controls, filling while the car stands in a zone.
  auto& gauge = Panel(w, b.canvas, "ParkingGauge", At(0.5f, 1, 440, 36, 0, -196), palette::kGreen);
  b.parkingImg = gauge.GetComponent<engine::Image>();
  b.parkingImg->sprite = "gauge";
  b.parkingImg->SetFillAmount(0);
  auto& parking = Label(w, &gauge, "ParkingLabel", At(0.5f, 0, 440, 40, 0, -26), "PARKING", 26);
  parking.outline = palette::kShade;
  gauge.SetActive(false);

  b.citymap = &Panel(w, b.canvas, "citymap", At(1, 0, 224, 224, -132, 242), palette::kHud);
  b.citymap->AddComponent<game::CityMap>().map = b.map;
  b.citymap->SetActive(false);

  // Under the banner when there is one.
  auto& timerPanel =
      Panel(w, b.canvas, "TimerPanel", At(0.5f, 0, 220, 76, 0, 54 + BannerRoom(w)), palette::kHud);
  timerPanel.GetComponent<engine::Image>()->sprite = "round";
  b.timeText = &Label(w, &timerPanel, "TimerText", Inset(62, 0, 24, 0), "15", 44);
  Icon(w, &timerPanel, "Icon", At(0, 0.5f, 44, 44, 40, 0), "clock");

  // Indicators: child 0 the rolling total, child 1 (and 2 for XP) the award labels.
  b.coins = &Indicator(w, b, "Coins", 52);
  IndicatorTotal(w, *b.coins, "CoinsTotal").gameObject().AddComponent<game::CoinsText>().current =
      game::CoinsText::Currency::Coins;
  AwardLabel(w, *b.coins, "CoinsAmount", "", palette::kGold);
  IndicatorIcon(w, *b.coins, "coin", palette::kGold);
  b.xp = &Indicator(w, b, "XP", 128);
  IndicatorTotal(w, *b.xp, "XPTotal").gameObject().AddComponent<game::CoinsText>().current =
      game::CoinsText::Currency::XP;
  AwardLabel(w, *b.xp, "XPGain", "XP Earned", {0.45f, 1, 0.5f, 1});
  AwardLabel(w, *b.xp, "XPLoss", "", {1, 0.45f, 0.4f, 1});
  IndicatorIcon(w, *b.xp, "star", {0.55f, 0.85f, 1, 1});
}

// A dialog whose label is the first child of its first child, typed out, with its OK below.
GameObject& Dialog(World& w, Built& b, const std::string& name, const std::string& labelName,
                   const std::string& okName, void (GamePlayScript::*ok)(),
                   const std::string& header) {
  auto& screen = Panel(w, b.canvas, name, Fill(), kScreenTint);
  auto& box = Panel(w, &screen, "Box", At(0.5f, 0.5f, 900, 380), palette::kCard);
  box.GetComponent<engine::Image>()->sprite = "card";
  auto& label = Label(w, &box, labelName, Inset(56, 70, 56, 130), "", 32);
  label.color = palette::kInk;
  auto& okButton =
      MakeButton(w, &box, okName, At(0.5f, 1, 260, 84, 0, -74), "OK", ButtonStyle::Positive);
  Wire(b, okButton, ok);
  auto& ribbon = Panel(w, &box, "Header", At(0.5f, 0, 400, 80), palette::kBlue);
  ribbon.GetComponent<engine::Image>()->sprite = "button";
  Label(w, &ribbon, "HeaderText", Inset(12, 0, 12, 6), header, 36).outline = palette::kShade;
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
  ButtonStyle style;
};

// A column of large buttons on a screen's card, under its ribbon and emblem; returns the first.
engine::Button& Buttons(World& w, Built& b, GameObject& screen,
                        std::initializer_list<ScreenButton> buttons) {
  GameObject& card = *screen.GetChild(0);
  float y = kCardTop + (card.Find("Emblem") != nullptr ? kEmblem : 0) + kButtonStep * 0.5f;
  engine::Button* first = nullptr;
  for (const auto& entry : buttons) {
    auto& button =
        MakeButton(w, &card, entry.name, At(0.5f, 0, 380, 84, 0, y), entry.caption, entry.style);
    Wire(b, button, entry.handler);
    if (first == nullptr) first = &button;
    y += kButtonStep;
  }
  return *first;
}

// Beside the level-complete card: a rewarded video for extra coins, put up only once the
// network has one ready.
void BuildRewardedOffer(World& w, GameObject& screen) {
  auto& ads = screen.AddComponent<game::ShowAds>();
  ads.offerWhenReady = true;
  auto& offer = Panel(w, &screen, "RewardedOffer", At(1, 0.5f, 290, 250, -185, 0), palette::kCard);
  offer.GetComponent<engine::Image>()->sprite = "card";
  Icon(w, &offer, "Coin", At(0.5f, 0, 64, 64, 0, 50), "coin", palette::kGold);
  auto& text = Label(w, &offer, "RewardedOfferText", At(0.5f, 0, 250, 70, 0, 120),
                     "Extra coins for a short video", 26);
  text.color = palette::kInk;
  auto& watch = MakeButton(w, &offer, "RewardedVideoButton", At(0.5f, 1, 220, 70, 0, -52), "Watch",
                           ButtonStyle::Positive);
  engine::Ref<game::ShowAds> ref(&ads);
  watch.AddListener([ref] {
    if (auto* a = ref.get()) a->ShowVideoRewardedAd();
  });
  offer.SetActive(false);
  ads.rewarded = &offer;
}

void BuildScreens(World& w, Built& b) {
  using G = GamePlayScript;
  using S = ButtonStyle;
  b.pauseScreen = &Screen(w, b, "pauseScreen", "Paused", palette::kBlue, 3);
  Buttons(w, b, *b.pauseScreen,
          {{"ResumeButton", "Resume", &G::Resume, S::Positive},
           {"PauseRestartButton", "Restart", &G::Restart, S::Primary},
           {"PauseHomeButton", "Home", &G::Home, S::Secondary}});

  b.levelfailScreen = &Screen(w, b, "levelfailScreen", "Level Failed", palette::kRed, 2, "failed");
  Buttons(w, b, *b.levelfailScreen,
          {{"FailRestartButton", "Restart", &G::Restart, S::Primary},
           {"FailHomeButton", "Home", &G::Home, S::Secondary}});

  b.levelcompleteScreen =
      &Screen(w, b, "levelcompleteScreen", "Level Complete", palette::kGreen, 3, "stars");
  b.nextlevelbtn = &Buttons(w, b, *b.levelcompleteScreen,
                            {{"nextlevelbtn", "Next", &G::NextLevel, S::Positive},
                             {"CompleteRestartButton", "Restart", &G::Restart, S::Primary},
                             {"CompleteHomeButton", "Home", &G::Home, S::Secondary}})
                        .gameObject();
  BuildRewardedOffer(w, *b.levelcompleteScreen);

  b.objectiveScreen = &Dialog(w, b, "objectiveScreen", "ObjectiveText", "ObjectiveOK",
                              &GamePlayScript::OK_ButtonPressed, "Objective");
  b.startObjectiveScreen = &Dialog(w, b, "StartObjectiveScreen", "OrderText", "OrderOK",
                                   &GamePlayScript::CloseFirstOrder, "New Order");
  b.rateScreen = &Screen(w, b, "rateScreen", "Enjoying the ride?", palette::kPurple, 2, "rating");
  Buttons(w, b, *b.rateScreen,
          {{"RateButton", "Rate", &G::Rate, S::Positive},
           {"NotNowButton", "Not now", &G::NotNow, S::Secondary}});

  const char* licenceNames[3] = {"beginnerDrivingLicense", "advanceDrivingLicense",
                                 "proDrivingLicense"};
  const char* licenceTitles[3] = {"Beginner Licence", "Advance Licence", "Pro Licence"};
  for (int i = 0; i < 3; ++i) {
    // A card like the one in a wallet: the grade large, a gold badge on the left.
    auto& licence = Panel(w, b.canvas, licenceNames[i], At(0.5f, 0.5f, 560, 330), palette::kBlue);
    licence.GetComponent<engine::Image>()->sprite = "card";
    auto& title = Label(w, &licence, "Title", Inset(190, 120, 30, 60), licenceTitles[i], 44);
    title.outline = palette::kShade;
    auto& header = Label(w, &licence, "Header", At(0.5f, 0, 500, 50, 0, 54), "DRIVING LICENCE", 28);
    header.color = palette::kWhite;
    Icon(w, &licence, "Stripe", Place{{0, 0}, {1, 0}, {0, 96}, {-60, 6}}, "round",
         {1, 1, 1, 0.35f});
    auto& badge =
        Icon(w, &licence, "Badge", At(0, 0.5f, 130, 130, 110, 36), "circle", palette::kGold);
    Icon(w, &badge.gameObject(), "Star", At(0.5f, 0.5f, 84, 84), "star", palette::kWhite);
    // One star for each grade, in a row under the title.
    for (int s = 0; s <= i; ++s) {
      const float x = 360 + (static_cast<float>(s) - static_cast<float>(i) * 0.5f) * 48;
      Icon(w, &licence, "Grade" + std::to_string(s + 1), At(0, 1, 40, 40, x, -44), "star",
           palette::kGold);
    }
    licence.SetActive(false);
    b.licences[i] = &licence;
  }

  // The call: the line being said on a card along the bottom, the caller's icon beside it.
  b.conversationPanel = &Panel(w, b.canvas, "ConversationPanelWindow", Fill());
  b.conversationBox = &Panel(w, b.conversationPanel, "ConversationDialogbox",
                             At(0.5f, 1, 880, 200, -40, -134), palette::kCard);
  b.conversationBox->GetComponent<engine::Image>()->sprite = "card";
  auto& line = Label(w, b.conversationBox, "ConversationText", Inset(150, 58, 36, 20), "", 30);
  line.color = palette::kInk;
  line.alignment = engine::Text::Align::Left;
  auto& caller = Icon(w, b.conversationBox, "CallerIcon", At(0, 0.5f, 100, 100, 78, 0), "circle",
                      palette::kGreen);
  Icon(w, &caller.gameObject(), "Phone", At(0.5f, 0.5f, 58, 58), "phone");
  auto& who =
      Label(w, b.conversationBox, "CallerText", At(0, 0, 500, 40, 400, 36), "Incoming call", 24);
  who.color = {0.08f, 0.42f, 0.16f, 1};  // the call's green, dark enough on the card
  who.alignment = engine::Text::Align::Left;
  b.conversationBox->SetActive(false);
  Wire(b,
       MakeButton(w, b.conversationPanel, "EndCallButton", At(1, 1, 180, 72, -110, -66), "Skip",
                  ButtonStyle::Danger),
       &GamePlayScript::OkGotIt);

  // Black at every stop, fading back by itself.
  auto& black = Panel(w, b.canvas, "Blackout", Fill(), {0, 0, 0, 1});
  b.blackoutImg = black.GetComponent<engine::Image>();
  b.blackoutImg->sprite = "rect";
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
  c.driveButtons = b.bikeControlBtns;  // the one set of on-screen driving controls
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
  c.buttonclickSound = b.click;
  c.levelfailedSound = b.levelFailed;
  c.levelcompleteSound = b.levelComplete;
  c.gpSound = b.music;
  c.TalkingMale = b.maleLines;
  c.TalkingFemale = b.femaleLines;
  c.traffic = b.traffic;
  c.waypointSystem = b.waypointSystem;
  c.map = b.map;
  c.spawnhandler = b.spawner;
  for (auto* cam : b.cousCam) c.cousCam.emplace_back(cam);
  for (auto* caller : b.callers) c.anim.emplace_back(caller);
  c.callingScene = b.callingScene;

  for (auto* handler : b.vehicles) {
    auto& drive = *handler->gameObject().GetComponent<engine::Vehicle>();
    drive.controls = b.controls;
    handler->spawnScript = b.spawner;
    handler->parkingImg = b.parkingImg;
    handler->blackoutImg = b.blackoutImg;
    handler->Driver_Thankining = b.thankYou;
    handler->ControlBtns = b.bikeControlBtns;
    handler->citymap = b.citymap;
  }

  // Free rides and career open with the first pizza order, once the first customer waits.
  manager.AddComponent<engine::StartEvent>().AddListener(
      [controller = engine::Ref<GamePlayScript>(&c),
       spawner = engine::Ref<game::SpawnHandler>(b.spawner)] {
        auto* s = spawner.get();
        auto* g = controller.get();
        if (s == nullptr || g == nullptr) return;
        if (g->currentMode == GamePlayScript::GameMode::FreeMode ||
            g->currentMode == GamePlayScript::GameMode::CareerMode) {
          s->FreeModeStartScene();
        }
      });

  engine::Ref<GamePlayScript> controller(&c);
  for (auto& [button, handler] : b.wiring) {
    button->AddListener([controller, handler = handler] {
      if (auto* target = controller.get()) (target->*handler)();
    });
  }
}

void LoadEffects(World& w, Built& b) {
  auto& clips = w.clips();
  b.click = clips.Load("sounds/click.ogg");
  b.levelFailed = clips.Load("sounds/levelfailed.ogg");
  b.levelComplete = clips.Load("sounds/levelcomplete.ogg");
  b.thankYou = clips.Load("sounds/thankyou.ogg");
}

// Lines `first` up to `last` of both callers' eleven.
void LoadCallLines(World& w, Built& b, int first, int last) {
  auto& clips = w.clips();
  for (int i = first; i <= last; ++i) {
    const auto n = std::to_string(i);
    b.maleLines.push_back(clips.Load("voices/male_" + n + ".ogg"));
    b.femaleLines.push_back(clips.Load("voices/female_" + n + ".ogg"));
  }
}

// The call's lines in steps of a few, so no step of the build holds a frame up for long.
constexpr int kCallLines = 11;
constexpr int kCallLinesAStep = 2;
constexpr int kCallLineSteps = (kCallLines + kCallLinesAStep - 1) / kCallLinesAStep;
// The level, the canvas, the music, the effects, the call's lines, the controller.
constexpr float kBuildSteps = 5 + kCallLineSteps;

}  // namespace

engine::SceneBuild BuildGamePlay(World& world) {
  Built built;
  float step = 0;
  BuildLevel(world, built);
  BuildCameras(world, built);
  co_yield ++step / kBuildSteps;
  BuildHud(world, built);
  BuildScreens(world, built);
  AddAdsCaller(*built.pauseScreen, game::AdLocation::Pause);
  AddAdsCaller(*built.levelfailScreen, game::AdLocation::GameEnd);
  AddAdsLoadPannel(world, *built.levelfailScreen);
  AddAdsCaller(*built.levelcompleteScreen, game::AdLocation::GameEnd);
  AddAdsLoadPannel(world, *built.levelcompleteScreen);
  co_yield ++step / kBuildSteps;
  // The longest file alone: read through, it takes about as long as all the effects.
  built.music = world.clips().Load("sounds/driving_music.ogg");
  co_yield ++step / kBuildSteps;
  LoadEffects(world, built);
  co_yield ++step / kBuildSteps;
  // Only a mission opens with a call; elsewhere its lines would sit in the mixer unplayed. The
  // steps stay, so every mode loads in as many frames.
  const bool call = game::GameConstants::currentMode == 4;  // the menu's missions
  for (int first = 1; first <= kCallLines; first += kCallLinesAStep) {
    if (call) LoadCallLines(world, built, first, std::min(first + kCallLinesAStep - 1, kCallLines));
    co_yield ++step / kBuildSteps;
  }
  BuildInternetCheck(world);
  BuildController(world, built);
}

}  // namespace scenes
