/*
 * Runs one level of the gameplay scene from load to ending. Awake picks the mode and reads the
 * saved progress, then Start opens play or, in a mission, the phone call. LevelComplete and
 * LevelFailed both pass through EndLevelOnce, so the first to arrive decides the result; each
 * changes the saved totals at once and leaves the end screen to a delayed sequence. The buttons
 * then leave through the loading screen, and the next controller learns its level from the
 * preferences. Time scale and paused audio belong to the world, not to the controller, so the
 * methods that leave a stopped level must restore them.
 */
#include "game/gameplay_script.h"

#include <algorithm>

#include "ads/display_ads.h"
#include "audio/sound_manager.h"
#include "game/game_constants.h"
#include "game/gameplay_util.h"
#include "game/saved_levels.h"
#include "game/timer_script.h"
#include "platform/render.h"
#include "platform/scene_loader.h"

namespace game {
namespace {

constexpr const char* kLog = "GamePlay";
constexpr const char* kLoadScreen = "LoadScreen";

}  // namespace

void GamePlayScript::Awake() {
  currentMode = GameMode::FreeMode;
  // Pause nearly stops time and DelayLevelFailed stops it fully; a level must start at normal
  // speed whatever was left behind.
  world().SetTimeScale(1);
  _instance = this;

  // The menu's numbers are not the enum's values: 4 means MissionMode, whose value is 2, so the
  // mode is mapped case by case and must not be cast. An unlisted number keeps the free mode set
  // above.
  switch (GameConstants::currentMode) {
    case 1:
      currentMode = GameMode::FreeMode;
      StopTimer(false);
      break;
    case 2:
      StopTimer(false);
      currentMode = GameMode::DrivingMode;
      SetActive(traffic, false);
      SetActive(waypointSystem, false);
      SetActive(map, false);
      if (auto* camera = engine::Camera::Main(world())) camera->farClipPlane = 300;
      break;
    case 3:
      currentMode = GameMode::CareerMode;
      break;
    case 4:
      currentMode = GameMode::MissionMode;
      break;
    default:
      break;
  }

  auto& prefs = world().prefs();
  unlockedMission = ReadUnlockedLevel(prefs, "UnlockedMission", GameConstants::kMissionCount);
  unlockedDrivingTest =
      ReadUnlockedLevel(prefs, "UnlockedDrivingTest", GameConstants::kDrivingTestCount);
  selectedMission = ReadLevelNumber(prefs, "SelectedMission", GameConstants::kMissionCount);
  selectedDrivingTest =
      ReadLevelNumber(prefs, "SelectedDrivingTest", GameConstants::kDrivingTestCount);
}

void GamePlayScript::OnEnable() {
  DisplayAds::RequestBanner();
}

void GamePlayScript::Start() {
  isskip = false;
  if (currentMode == GameMode::MissionMode) {
    ShowConversationDialog();
  } else {
    SetActive(map, true);
    SetActive(BikeControlBtns, true);
    SetActive(BikeCamera, true);
    SetActive(citymap, true);
    SetActive(ConversationPanelWindow, false);
    SetActive(callingScene, false);
  }
  world().app().screenNeverSleeps = true;
}

void GamePlayScript::OnDestroy() {
  // A newer controller may already have registered itself in Awake, so only the one still
  // registered clears the reference.
  if (_instance.get() == this) _instance.reset();
}

// The timer must sit on this same object. Without one the error is logged, and StartTimer,
// StopTimer and ResumeTimer do nothing more.
TimerScript* GamePlayScript::Timer() {
  auto* timer = gameObject().GetComponent<TimerScript>();
  if (timer == nullptr) engine::Log::Error(kLog, "no TimerScript beside the controller");
  return timer;
}

void GamePlayScript::ClickSound() {
  SoundManager::PlayUISound(world(), buttonclickSound);
}

void GamePlayScript::LoadThroughLoadScreen(const std::string& scene) {
  engine::SceneLoader::Get(world()).LoadScene(scene, false, kLoadScreen);
}

// ---------------------------------------------------------------- pause and navigation

void GamePlayScript::Pause() {
  SoundManager::PauseAllMusic(world());
  // Time is slowed to a hundred-thousandth rather than set to zero; Resume, Restart and Home each
  // put it back to 1.
  world().SetTimeScale(0.00001);
  SetActive(pauseScreen, true);
}

void GamePlayScript::Resume() {
  ClickSound();
  SoundManager::StopAllSounds(world());
  SoundManager::ResumeAllMusic(world());
  world().SetTimeScale(1);
  SetActive(pauseScreen, false);
}

void GamePlayScript::Restart() {
  ClickSound();
  world().app().audioPaused = false;
  world().SetTimeScale(1);
  LoadThroughLoadScreen("_GamePlay");
}

void GamePlayScript::Home() {
  world().SetTimeScale(1);
  DisplayAds::DestroyBanner();
  ClickSound();
  LoadThroughLoadScreen("_MainMenu");
  world().prefs().SetInt("AdsShow", 1);
  world().app().audioPaused = false;
}

// Only missions and driving tests have a next level; in the other modes the button just clicks.
// After the last one, mission 10 or test 3, the player returns to the menu.
void GamePlayScript::NextLevel() {
  ClickSound();
  auto& prefs = world().prefs();
  if (currentMode == GameMode::MissionMode) {
    if (selectedMission == GameConstants::kMissionCount) {
      LoadThroughLoadScreen("_MainMenu");
      DisplayAds::DestroyBanner();
    } else {
      const int stored = ReadLevelNumber(prefs, "SelectedMission", GameConstants::kMissionCount);
      // The reloaded scene takes its level from this preference: after mission 4 the value 5 is
      // stored, and the next Awake reads it.
      prefs.SetInt("SelectedMission", stored + 1);
      LoadThroughLoadScreen("_GamePlay");
    }
  } else if (currentMode == GameMode::DrivingMode) {
    if (selectedDrivingTest == GameConstants::kDrivingTestCount) {
      LoadThroughLoadScreen("_MainMenu");
      DisplayAds::DestroyBanner();
    } else {
      const int stored =
          ReadLevelNumber(prefs, "SelectedDrivingTest", GameConstants::kDrivingTestCount);
      prefs.SetInt("SelectedDrivingTest", stored + 1);
      LoadThroughLoadScreen("_GamePlay");
    }
  }
}

// ---------------------------------------------------------------- endings

bool GamePlayScript::EndLevelOnce(const char* ending) {
  // Nothing clears the flag, so a controller can end its level once; the next level relies on a
  // new controller, whose flag starts false.
  if (levelEnded_) {
    engine::Log::Info(kLog, std::string(ending) + " ignored: the level has already ended");
    return false;
  }
  levelEnded_ = true;
  return true;
}

void GamePlayScript::LevelComplete() {
  if (!EndLevelOnce("LevelComplete")) return;
  // Saved at once: a game stopped during the delay below must not lose the level.
  auto& prefs = world().prefs();
  // SaveCoins is used rather than AddCoins so that the total changes now while the indicator waits
  // for DelayLevelComplete. The transaction groups the coins with the unlock they were earned
  // with.
  prefs.Transaction([&] {
    if (currentMode == GameMode::DrivingMode) SaveCoins(100 * selectedDrivingTest);
    if (currentMode == GameMode::MissionMode) SaveCoins(100 * selectedMission);
    if (currentMode == GameMode::MissionMode) {
      unlockedMission = ReadUnlockedLevel(prefs, "UnlockedMission", GameConstants::kMissionCount);
      // Only the newest level opens another: finishing mission 3 with 3 unlocked stores 4, while
      // replaying mission 2 leaves the preference alone. The member keeps the value read, not the
      // raised one.
      if (unlockedMission <= selectedMission) prefs.SetInt("UnlockedMission", unlockedMission + 1);
    } else if (currentMode == GameMode::DrivingMode) {
      unlockedDrivingTest =
          ReadUnlockedLevel(prefs, "UnlockedDrivingTest", GameConstants::kDrivingTestCount);
      if (unlockedDrivingTest <= selectedDrivingTest) {
        prefs.SetInt("UnlockedDrivingTest", unlockedDrivingTest + 1);
      }
    }
  });
  engine::Log::Info(kLog, "Level complete; its coins and unlock are saved");
  StartSequence("DelayLevelComplete", DelayLevelComplete());
}

// A driving test shows its license for 3 s and waits 2 s more, so its end screen comes after 5 s;
// in the other modes it comes after 2 s.
engine::Sequence GamePlayScript::DelayLevelComplete() {
  if (currentMode == GameMode::DrivingMode) {
    if (selectedDrivingTest == 1) SetActive(beginnerDrivingLicense, true);
    if (selectedDrivingTest == 2) SetActive(advanceDrivingLicense, true);
    if (selectedDrivingTest == 3) {
      SetActive(proDrivingLicense, true);
      SetActive(nextlevelbtn, false);
    }
    co_await engine::Wait(3);
    SetActive(beginnerDrivingLicense, false);
    SetActive(advanceDrivingLicense, false);
    SetActive(proDrivingLicense, false);
  }
  co_await engine::Wait(2);

  // The coins were saved at completion; the award shows now.
  if (currentMode == GameMode::DrivingMode) ShowCoinsAward(100 * selectedDrivingTest);
  // These amounts repeat the sums LevelComplete saved, so a change must be made in both places:
  // mission 4 saves 400 and shows 400.
  if (currentMode == GameMode::MissionMode) ShowCoinsAward(100 * selectedMission);

  StopTimer(false);
  SoundManager::PauseAllMusic(world());
  SoundManager::PlaySound(world(), levelcompleteSound);

  // Nothing drives the car behind the end screen, neither keys nor a gamepad.
  SetActive(driveButtons, false);
  SetActive(levelcompleteScreen, true);
}

void GamePlayScript::LevelFailed() {
  if (!EndLevelOnce("LevelFailed")) return;
  HideGPButtons();
  // The penalty's sequence lasts 1.7 s and so fits inside the 2 s wait of DelayLevelFailed, before
  // time stops.
  MinusXP(200);
  StopTimer(false);
  StartSequence("DelayLevelFailed", DelayLevelFailed());
}

engine::Sequence GamePlayScript::DelayLevelFailed() {
  co_await engine::Wait(2);
  world().app().audioPaused = true;
  SoundManager::PauseAllMusic(world());
  SoundManager::PlaySound(world(), levelfailedSound);
  SetActive(levelfailScreen, true);
  world().SetTimeScale(0);
}

void GamePlayScript::HideGPButtons() {
  SetActive(gpButtons, false);
  SetActive(driveButtons, false);
}

void GamePlayScript::ShowGPButtons() {
  SetActive(gpButtons, true);
  SetActive(driveButtons, false);
}

// ---------------------------------------------------------------- countdown

void GamePlayScript::StartTimer(float timer) {
  engine::Log::Info(kLog, "In Start Timer");
  if (auto* t = Timer()) t->StartTimer(timer);
}

// The flag is passed on to the TimerScript unchanged: the objective dialog gives true, the endings
// and the untimed modes false.
void GamePlayScript::StopTimer(bool done) {
  if (auto* t = Timer()) t->StopTimer(done);
}

void GamePlayScript::ResumeTimer() {
  engine::Log::Info(kLog, "In Resume Timer");
  if (auto* t = Timer()) t->StartTimer();
}

void RegisterGamePlayHandlers(engine::HandlerRegistry& handlers) {
  using G = GamePlayScript;
  handlers.Bind<G>("GamePlayScript", "Pause", &G::Pause);
  handlers.Bind<G>("GamePlayScript", "Resume", &G::Resume);
  handlers.Bind<G>("GamePlayScript", "Restart", &G::Restart);
  handlers.Bind<G>("GamePlayScript", "Home", &G::Home);
  handlers.Bind<G>("GamePlayScript", "NextLevel", &G::NextLevel);
  handlers.Bind<G>("GamePlayScript", "LevelComplete", &G::LevelComplete);
  handlers.Bind<G>("GamePlayScript", "LevelFailed", &G::LevelFailed);
  handlers.Bind<G>("GamePlayScript", "ShowGPButtons", &G::ShowGPButtons);
  handlers.Bind<G>("GamePlayScript", "HideGPButtons", &G::HideGPButtons);
  handlers.Bind<G>("GamePlayScript", "StartTimer", &G::StartTimer);
  handlers.Bind<G>("GamePlayScript", "ResumeTimer", &G::ResumeTimer);
  handlers.Bind<G>("GamePlayScript", "StopTimer", &G::StopTimer);
  handlers.Bind<G>("GamePlayScript", "AddCoins", &G::AddCoins);
  handlers.Bind<G>("GamePlayScript", "AddXP", &G::AddXP);
  handlers.Bind<G>("GamePlayScript", "MinusXP", &G::MinusXP);
  handlers.Bind<G>("GamePlayScript", "ResetCoins", &G::ResetCoins);
  handlers.Bind<G>("GamePlayScript", "ResetXP", &G::ResetXP);
  handlers.Bind<G>("GamePlayScript", "OkGotIt", &G::OkGotIt);
  handlers.Bind<G>("GamePlayScript", "OK_ButtonPressed", &G::OK_ButtonPressed);
  handlers.Bind<G>("GamePlayScript", "CloseFirstOrder", &G::CloseFirstOrder);
  // The name is overloaded, so the cast picks the form that takes no text.
  handlers.Bind<G>("GamePlayScript", "ShowObjectiveScreen",
                   static_cast<void (G::*)()>(&G::ShowObjectiveScreen));
  handlers.Bind<G>("GamePlayScript", "ShowRateScreen", &G::ShowRateScreen);
  handlers.Bind<G>("GamePlayScript", "Rate", &G::Rate);
  handlers.Bind<G>("GamePlayScript", "NotNow", &G::NotNow);
}

}  // namespace game
