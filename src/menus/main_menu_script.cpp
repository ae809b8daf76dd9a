/*
 * Switches the menu's screens by turning their objects on and off, and keeps the player's settings
 * in the preferences. The isMM and isstore2MM flags record where a step back should lead: every
 * method that opens a screen sets them, and BacktoMM reads and resets them. Start loads the saved
 * settings before it plays the music. The settings buttons save a value and pass it to the app or
 * the sound manager, then redraw the option buttons to match.
 */
#include "menus/main_menu_script.h"

#include <string>

#include "audio/sound_manager.h"
#include "game/game_constants.h"
#include "menus/car_selection_script.h"
#include "platform/app.h"
#include "platform/input.h"
#include "platform/scene_loader.h"
#include "platform/ui.h"

namespace game {
namespace {

constexpr const char* kLog = "MainMenu";

// An unset or expired reference is passed over, so a scene that lacks one of the panels still
// works.
void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
  if (auto* o = object.get()) o->SetActive(active);
}

void SetInteractable(engine::GameObject* object, bool interactable) {
  if (object == nullptr) return;
  if (auto* button = object->GetComponent<engine::Button>()) button->interactable = interactable;
}

// The option in force stands out and takes no click; the others stay live and look quieter.
// The tags are what the canvas painter draws them by.
void MarkOption(engine::GameObject* button, bool chosen) {
  if (button == nullptr) return;
  button->SetTag(chosen ? "Chosen" : "Choice");
  SetInteractable(button, !chosen);
}

// Marks exactly one of the two buttons as chosen: with `on` true the on button stops taking clicks
// and the off button stays live.
void ShowSwitch(engine::GameObject* panel, const char* onButton, const char* offButton, bool on) {
  if (panel == nullptr) return;
  MarkOption(panel->Find(onButton), on);
  MarkOption(panel->Find(offButton), !on);
}

}  // namespace

// The saved setting and the engine's level are different scales: 0 gives 3, 1 gives 4, and 2, 7 or
// -1 all give 5.
int MainMenuScript::QualityLevelFor(int graphicVal) {
  switch (graphicVal) {
    case 0:
      return 3;
    case 1:
      return 4;
    default:
      return 5;
  }
}

void MainMenuScript::Awake() {
  _instance = this;
}

void MainMenuScript::Start() {
  world().app().screenNeverSleeps = true;
  // The player's own choice stands; a fresh installation starts on the high setting.
  auto& prefs = world().prefs();
  // Writing the value back matters on a fresh installation: InitializeGraphicSettings falls back
  // to 1 by itself, so without the stored 2 the game would start on the medium setting.
  prefs.SetInt("GraphicVal", prefs.GetInt("GraphicVal", 2));
  InitializeGraphicSettings();
  world().SetTimeScale(1);
  _instance = this;
  // Switched off once means off from the first note on, not only after the settings open.
  InitializeSounds();
  SoundManager::PlayMusic(world(), mmSound);
  InitializeCoins();
}

void MainMenuScript::Update() {
  if (world().input().BackDown()) Back();
}

void MainMenuScript::OnDestroy() {
  // Clears the shared handle only while it still points here, so a newer menu that has already
  // taken it over in its Awake keeps it.
  if (_instance.get() == this) _instance.reset();
}

void MainMenuScript::ButtonClickSound() {
  SoundManager::PlayUISound(world(), buttonClick);
}

void MainMenuScript::InitializeCoins() {
  SetActive(_COINSobject, true);
  totalCoins = world().prefs().GetInt("Total_Coins", GameConstants::_TotalCoins);
  totalXP = world().prefs().GetInt("Total_XP", GameConstants::_TotalCoins);
  auto* coins = _COINSobject.get();
  auto* holder = coins != nullptr && coins->childCount() > 0 ? coins->GetChild(0) : nullptr;
  auto* label = holder != nullptr ? holder->GetComponentInChildren<engine::Text>(true) : nullptr;
  // The totals are already read at this point, so a missing label costs only the display.
  if (label == nullptr) {
    engine::Log::Error(kLog, "no coin label under _COINSobject");
    return;
  }
  label->SetText(std::to_string(totalCoins));
}

void MainMenuScript::InitializeGraphicSettings() {
  const int value = world().prefs().GetInt("GraphicVal", 1);
  world().app().qualityLevel = QualityLevelFor(value);
  // Follows the default case of QualityLevelFor, so a saved value of 7 gives quality level 5 and
  // also marks the third button.
  const int chosen = value == 0 || value == 1 ? value : 2;
  auto* panel = graphicPannel.get();
  // The quality level is set above this check, so it takes effect even where no graphics panel
  // exists.
  if (panel == nullptr) return;
  for (int k = 0; k < 3 && k < panel->childCount(); ++k) {
    MarkOption(panel->GetChild(k), k == chosen);
  }
}

void MainMenuScript::ApplySounds(int s) {
  // Any value but 0 or 1 leaves both the volumes and the buttons as they were.
  if (s != 0 && s != 1) return;
  auto& manager = SoundManager::instance(world());
  // The switch value is the volume itself, 0.0 or 1.0. Effects and interface sounds share this one
  // switch, while music has its own in ApplyMusic.
  manager.globalSoundsVolume = static_cast<float>(s);
  manager.globalUISoundsVolume = static_cast<float>(s);
  ShowSwitch(soundPannel.get(), "SoundOn", "SoundOff", s == 1);
}

void MainMenuScript::ApplyMusic(int m) {
  if (m != 0 && m != 1) return;
  SoundManager::instance(world()).globalMusicVolume = static_cast<float>(m);
  ShowSwitch(musicPannel.get(), "MusicOn", "MusicOff", m == 1);
}

void MainMenuScript::InitializeSounds() {
  ApplySounds(world().prefs().GetInt("SoundVal", 1));
  ApplyMusic(world().prefs().GetInt("MusicVal", 1));
}

void MainMenuScript::GraphicSettingButton(int a) {
  ButtonClickSound();
  // Must be saved before the call below, which reads the setting back from the preferences rather
  // than taking it as an argument.
  world().prefs().SetInt("GraphicVal", a);
  InitializeGraphicSettings();
}

void MainMenuScript::SoundOff(engine::GameObject* /*btn*/) {
  ApplySounds(0);
  world().prefs().SetInt("SoundVal", 0);
}

void MainMenuScript::SoundOn(engine::GameObject* /*btn*/) {
  ApplySounds(1);
  world().prefs().SetInt("SoundVal", 1);
}

void MainMenuScript::MusicOff(engine::GameObject* /*btn*/) {
  ApplyMusic(0);
  world().prefs().SetInt("MusicVal", 0);
}

void MainMenuScript::MusicOn(engine::GameObject* /*btn*/) {
  ApplyMusic(1);
  world().prefs().SetInt("MusicVal", 1);
}

void MainMenuScript::Settings() {
  SetActive(headerPannel, false);
  // Both calls repaint the option buttons from the saved values before the panel comes into sight.
  InitializeSounds();
  InitializeGraphicSettings();
  // With isMM false, the next BacktoMM returns to the main menu instead of asking whether to quit.
  isMM = false;
  ButtonClickSound();
  SetActive(settingsPannel, true);
  SetActive(headerPannel, true);
}

void MainMenuScript::CloseSettings() {
  ButtonClickSound();
  SetActive(settingsPannel, false);
}

void MainMenuScript::CarSelection() {
  isMM = false;
  ButtonClickSound();
  SetActive(selectionPannel, true);
  SetActive(_MMobject, false);
}

void MainMenuScript::PlayLevelSelection() {
  SetActive(headerPannel, false);
  isMM = false;
  inLevelSelection = true;
  ButtonClickSound();
  SetActive(_MMobject, false);
  SetActive(_LSSobject, true);
  SetActive(headerPannel, true);
}

void MainMenuScript::OpenStore() {
  ButtonClickSound();
  isMM = false;
  SetActive(headerPannel, false);
  SetActive(storePannel, true);
  SetActive(headerPannel, true);
}

void MainMenuScript::WatchVideoStore() {
  ButtonClickSound();
  // True here does not mean the main menu is showing. It lets BacktoMM get past its first branch,
  // so that isstore2MM can send the player back to the car selection.
  isMM = true;
  isstore2MM = true;
  SetActive(watchVideoStore, true);
}

// Chooses among three ways back: from a screen to the main menu, from the video store to the car
// selection, or from the main menu to the quit question. From the video store, the first call
// shows the car selection and sets isMM to false, so a second call reaches the main menu and a
// third asks about quitting.
void MainMenuScript::BacktoMM() {
  ButtonClickSound();
  SetActive(headerPannel, false);
  if (!isMM) {
    inLevelSelection = false;
    ButtonClickSound();
    SetActive(_LSSobject, false);
    SetActive(_MMobject, true);
    SetActive(settingsPannel, false);
    SetActive(selectionPannel, false);
    SetActive(storePannel, false);
    SetActive(watchVideoStore, false);
    isMM = true;
  } else if (isstore2MM) {
    inLevelSelection = false;
    ButtonClickSound();
    SetActive(_LSSobject, false);
    SetActive(_MMobject, false);
    SetActive(settingsPannel, false);
    SetActive(selectionPannel, true);
    SetActive(storePannel, false);
    SetActive(watchVideoStore, false);
    isMM = false;
    isstore2MM = false;
  } else {
    SetActive(exitPannel, true);
  }
  SetActive(headerPannel, true);
}

void MainMenuScript::Back() {
  // The checks run from the topmost layer down and each returns at once, so one press closes one
  // thing and the screen beneath stays.
  if (auto* policy = policyPanel.get(); policy != nullptr && policy->isOpen()) {
    policy->Close();
    return;
  }
  if (auto* exit = exitPannel.get(); exit != nullptr && exit->activeInHierarchy()) {
    OnExit(false);
    return;
  }
  // A scene without a showroom, or one with no purchase result showing, falls through to the plain
  // step back.
  if (auto* showroom = world().FindObjectOfType<CarSelectionScript>()) {
    if (auto* result = showroom->purchasePannel.get();
        result != nullptr && result->activeInHierarchy()) {
      showroom->ClosePurchasePannel();
      return;
    }
  }
  BacktoMM();
}

void MainMenuScript::OnExit(bool isQuit) {
  ButtonClickSound();
  if (isQuit) {
    // Only raises a flag on the app; this method goes on and returns as usual.
    world().app().quitRequested = true;
  } else {
    SetActive(exitPannel, false);
  }
}

void MainMenuScript::RateUs() {
  ButtonClickSound();
  engine::OpenAddress(world(), GameConstants::_RateUs);
}

void MainMenuScript::MoreApps() {
  ButtonClickSound();
  engine::OpenAddress(world(), GameConstants::_MoreApps);
}

void MainMenuScript::btn_MoreGameClick() {
  engine::OpenAddress(world(), GameConstants::_MakerStorePage);
}

void MainMenuScript::PrivacyPolicy() {
  ButtonClickSound();
  if (!GameConstants::_PrivacyPolicy.empty()) {
    engine::OpenAddress(world(), GameConstants::_PrivacyPolicy);
  } else if (auto* policy = policyPanel.get()) {
    policy->Open();
  }
}

void MainMenuScript::PlayLevel(int i) {
  ButtonClickSound();
  // Stored before the load is requested, so the number is already in the preferences when the
  // gameplay scene comes up.
  world().prefs().SetInt("SelectedLevel", i);
  engine::SceneLoader::Get(world()).LoadScene("_GamePlay", false, "LoadScreen");
}

}  // namespace game
