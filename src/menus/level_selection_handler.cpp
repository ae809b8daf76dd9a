/*
 * Runs the screen where a game mode is chosen, unlocked with coins or opened to its list of
 * levels. Locks are saved flags: Init_Modes sets the buttons from them, and Unlock takes the
 * price, sets a flag and calls Init_Modes again. Free mode, career mode and a picked mission or
 * driving test all end in Launch, which records the choice and then loads the gameplay scene. Two
 * timed sequences slide the mission strip and swap which arrow can be pressed.
 */
#include "menus/level_selection_handler.h"

#include "audio/sound_manager.h"
#include "game/game_constants.h"
#include "game/saved_levels.h"
#include "menus/main_menu_script.h"
#include "platform/scene_loader.h"

namespace game {
namespace {

constexpr const char* kLog = "LevelSelection";
constexpr int kStripEnd = 2500;
// Has to divide kStripEnd evenly. With 400, the move right would end at -2400 and the move left at
// -100 instead of 0.
constexpr int kStripStep = 100;
constexpr double kStripWait = 0.1;

void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
  if (auto* o = object.get()) o->SetActive(active);
}

void SetInteractable(engine::GameObject* object, bool interactable) {
  if (object == nullptr) return;
  if (auto* button = object->GetComponent<engine::Button>()) button->interactable = interactable;
}

void SetInteractable(const engine::Ref<engine::Button>& button, bool interactable) {
  if (auto* b = button.get()) b->interactable = interactable;
}

void ShowButton(const engine::Ref<engine::Button>& button, bool shown) {
  if (auto* b = button.get()) b->gameObject().SetActive(shown);
}

// Buttons under `strip` at positions 0..open-1 take clicks; the rest stay, greyed.
void OpenFirst(engine::GameObject* strip, int open) {
  if (strip == nullptr) return;
  // An `open` of 3 leaves positions 0, 1 and 2 clickable; 0 greys them all.
  for (int k = 0; k < strip->childCount(); ++k) SetInteractable(strip->GetChild(k), k <= open - 1);
}

void MenuClick() {
  if (auto* menu = MainMenuScript::_instance.get()) menu->ButtonClickSound();
}

}  // namespace

void LevelSelectionHandler::OnEnable() {
  // Each time the screen is shown it starts again at the mode list, whichever level list was open
  // before, and the locks are read afresh.
  SetActive(modeSelectionPannel, true);
  SetActive(missionSelectionPannel, false);
  SetActive(drivingTestPannel, false);
  Init_Modes();
}

void LevelSelectionHandler::Init_Modes() {
  auto& prefs = world().prefs();
  // Mission mode is open whatever its saved flag says; the other two follow theirs.
  ShowButton(missionUnlockButton, false);
  SetInteractable(missionMode, true);
  const bool career = prefs.GetInt("UnlockedCareerMode", 0) != 0;
  ShowButton(careerUnlockButton, !career);
  SetInteractable(careerMode, career);
  const bool tests = prefs.GetInt("UnlockedDrivingTestMode", 0) != 0;
  ShowButton(drivingTestUnlockButton, !tests);
  SetInteractable(drivingTestMode, tests);
}

void LevelSelectionHandler::Unlock(int price, const char* key) {
  auto& prefs = world().prefs();
  const int balance = prefs.GetInt("Total_Coins");
  auto* menu = MainMenuScript::_instance.get();
  // Too few coins leaves the saved progress untouched and hands over to the menu's
  // WatchVideoStore. A balance equal to the price passes and ends at 0.
  if (balance < price) {
    engine::Log::Info(kLog, "Sorry Insufficient Coins");
    if (menu != nullptr) menu->WatchVideoStore();
    return;
  }
  prefs.SetInt("Total_Coins", balance - price);
  prefs.SetInt(key, 1);
  if (menu != nullptr) menu->InitializeCoins();
  // Comes after the flag is saved, since it reads that flag to hide the unlock button and enable
  // the mode.
  Init_Modes();
}

void LevelSelectionHandler::UnlockMissionMode() {
  Unlock(kMissionModePrice, "UnlockedMissionMode");
}

void LevelSelectionHandler::UnlockCareerMode() {
  Unlock(kCareerModePrice, "UnlockedCareerMode");
}

void LevelSelectionHandler::UnlockDrivingtestMode() {
  Unlock(kDrivingTestModePrice, "UnlockedDrivingTestMode");
}

void LevelSelectionHandler::Launch(int mode, const char* levelKey, int level, const char* logLine) {
  // Mode and level are stored before the load is requested, so they are in place for the new
  // scene. The callers pass 1 for free mode, 2 for a driving test, 3 for career and 4 for a
  // mission; a null levelKey leaves the saved levels alone.
  GameConstants::currentMode = mode;
  if (levelKey != nullptr) world().prefs().SetInt(levelKey, level);
  engine::SceneLoader::Get(world()).LoadScene("_GamePlay", false, "LoadScreen");
  engine::Log::Info(kLog, logLine);
}

void LevelSelectionHandler::FreeModeClicked() {
  SoundManager::PlayUISound(world(), buttonclicksound);
  MenuClick();
  Launch(1, nullptr, 0, "FreeModeScene Load");
}

void LevelSelectionHandler::CareerModeClicked() {
  MenuClick();
  Launch(3, nullptr, 0, "CareerModeScene Load");
}

void LevelSelectionHandler::DrivingTestPlayLevel(int level) {
  MenuClick();
  Launch(2, "SelectedDrivingTest", level, "Driving Test Mode Load");
}

void LevelSelectionHandler::MissionsPlayLevel(int level) {
  MenuClick();
  Launch(4, "SelectedMission", level, "Mission Mode Load");
}

void LevelSelectionHandler::MissionModeClicked() {
  SoundManager::PlayUISound(world(), buttonclicksound);
  // The buttons are opened or greyed before the panel appears, so it does not show old locks.
  Init_MissionLevels();
  auto* menu = MainMenuScript::_instance.get();
  if (menu != nullptr) SetActive(menu->headerPannel, false);
  SetActive(modeSelectionPannel, false);
  SetActive(missionSelectionPannel, true);
  // The header ends up shown, even if it was hidden before the switch.
  if (menu != nullptr) SetActive(menu->headerPannel, true);
}

void LevelSelectionHandler::DrivingLicenseModeClicked() {
  Init_DrivingTestLevels();
  auto* menu = MainMenuScript::_instance.get();
  if (menu != nullptr) SetActive(menu->headerPannel, false);
  SetActive(modeSelectionPannel, false);
  SetActive(drivingTestPannel, true);
  if (menu != nullptr) SetActive(menu->headerPannel, true);
}

void LevelSelectionHandler::Init_MissionLevels() {
  OpenFirst(missionPannel.get(), game::ReadUnlockedLevel(world().prefs(), "UnlockedMission",
                                                         game::GameConstants::kMissionCount));
}

void LevelSelectionHandler::Init_DrivingTestLevels() {
  auto* panel = drivingTestPannel.get();
  // The test buttons sit one level deeper than the missions, under the panel's first child. A
  // panel without children gives null, which OpenFirst ignores.
  auto* grid = panel != nullptr && panel->childCount() > 0 ? panel->GetChild(0) : nullptr;
  OpenFirst(grid, game::ReadUnlockedLevel(world().prefs(), "UnlockedDrivingTest",
                                          game::GameConstants::kDrivingTestCount));
}

void LevelSelectionHandler::MissionMoveRight() {
  StartSequence("DelayMissionMoveRightPannel", DelayMissionMoveRightPannel());
}

void LevelSelectionHandler::MissionMoveLeft() {
  StartSequence("DelayMissionMoveLeftPannel", DelayMissionMoveLeftPannel());
}

namespace {

void SetStripX(const engine::Ref<engine::GameObject>& strip, int x) {
  auto* o = strip.get();
  auto* rect = o != nullptr ? o->GetComponent<engine::RectTransform>() : nullptr;
  // Sets y to 0 as well, so any vertical offset of the strip is lost.
  if (rect != nullptr) rect->anchoredPosition = {static_cast<float>(x), 0.0f};
}

}  // namespace

engine::Sequence LevelSelectionHandler::DelayMissionMoveRightPannel() {
  // Runs x from 0 to -2500 in 26 steps of 0.1 seconds, about 2.6 seconds in all. The first step
  // sets 0, so a strip standing elsewhere jumps there before it slides.
  for (int i = 0; i <= kStripEnd; i += kStripStep) {
    co_await engine::Wait(kStripWait);
    SetStripX(missionPannel, -i);
  }
  // The arrows change over after the last step, so during the slide they stay as they were.
  SetInteractable(missionRightButton.get(), false);
  SetInteractable(missionLeftBtn.get(), true);
}

engine::Sequence LevelSelectionHandler::DelayMissionMoveLeftPannel() {
  // The same path backwards, from -2500 to 0; the count includes 0, which brings the strip fully
  // home.
  for (int i = kStripEnd; i >= 0; i -= kStripStep) {
    co_await engine::Wait(kStripWait);
    SetStripX(missionPannel, -i);
  }
  SetInteractable(missionRightButton.get(), true);
  SetInteractable(missionLeftBtn.get(), false);
}

}  // namespace game
