#pragma once
// Controller of the gameplay scene: the level's mode, its lifecycle and its two endings, and
// the way other gameplay parts award coins and XP, drive the countdown and open dialogs.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

class TimerScript;
class SpawnHandler;

class GamePlayScript final : public engine::Component {
 public:
  enum class GameMode : int32_t { FreeMode = 0, DrivingMode = 1, MissionMode = 2, CareerMode = 3 };

  GameMode currentMode = GameMode::FreeMode;
  engine::Ref<engine::GameObject> gpButtons;
  engine::Ref<engine::GameObject> driveButtons;
  engine::Ref<engine::GameObject> nextlevelbtn;
  engine::Ref<engine::GameObject> levelfailScreen;
  engine::Ref<engine::GameObject> levelcompleteScreen;
  engine::Ref<engine::GameObject> pauseScreen;
  engine::Ref<engine::GameObject> objectiveScreen;
  engine::Ref<engine::GameObject> rateScreen;
  engine::Ref<engine::GameObject> Coins;
  engine::Ref<engine::GameObject> XP;
  engine::Ref<engine::GameObject> beginnerDrivingLicense;
  engine::Ref<engine::GameObject> advanceDrivingLicense;
  engine::Ref<engine::GameObject> proDrivingLicense;
  engine::Ref<engine::GameObject> StartObjectiveScreen;
  engine::Ref<engine::GameObject> BikeControlBtns;
  engine::Ref<engine::GameObject> citymap;
  engine::Ref<engine::GameObject> callingscene;
  engine::Ref<engine::GameObject> BikeCamera;
  engine::Ref<engine::GameObject> ConversationPanelWindow;
  engine::Ref<engine::GameObject> ConversationDialogbox;
  engine::ClipRef buttonclickSound;
  engine::ClipRef levelfailedSound;
  engine::ClipRef levelcompleteSound;
  engine::ClipRef gpSound;
  std::vector<engine::ClipRef> TalkingMale;
  std::vector<engine::ClipRef> TalkingFemale;
  int selectedMission = 1;
  int unlockedMission = 1;
  int selectedDrivingTest = 1;
  int unlockedDrivingTest = 1;
  engine::Ref<engine::GameObject> traffic;
  engine::Ref<engine::GameObject> waypointSystem;
  engine::Ref<engine::GameObject> map;
  engine::Ref<SpawnHandler> spawnhandler;
  static inline engine::Ref<GamePlayScript> _instance;
  const std::array<int, 5> evenlevel{2, 4, 6, 8, 10};
  std::vector<engine::Ref<engine::Animator>> anim;
  std::vector<engine::Ref<engine::GameObject>> cousCam;
  engine::Ref<engine::GameObject> callingScene;
  bool isskip = false;

  // Level lifecycle (scene buttons).
  void Pause();
  void Resume();
  void Restart();
  void Home();
  void NextLevel();
  void LevelComplete();
  void LevelFailed();
  void HideGPButtons();
  void ShowGPButtons();
  // The first ending of a level wins; a second one is ignored.
  bool levelEnded() const { return levelEnded_; }

  // Countdown, forwarded to the TimerScript on this object.
  void StartTimer(float timer);
  void StopTimer(bool done);
  void ResumeTimer();

  // Coins and XP: saved at once, acknowledged on the indicators.
  void AddCoins(int a);
  void AddXP(int a);
  void MinusXP(int a);
  void ResetCoins();
  void ResetXP();

  // Dialogs: the first order, objectives, the mission's phone call, the rating prompt.
  void GiveOrderFirst(std::string s);
  void CloseFirstOrder();  // the first-order dialog's OK
  void ShowObjectiveScreen(std::string s);
  void ShowObjectiveScreen();
  void OK_ButtonPressed();
  void ShowConversationDialog();
  void OkGotIt();
  void ShowRateScreen();
  void Rate();
  void NotNow();

 protected:
  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDestroy() override;

 private:
  engine::Sequence DelayLevelComplete();
  engine::Sequence DelayLevelFailed();
  engine::Sequence DelayCoins(bool done);
  // AddCoins in its two halves: the saved total, and the indicator that shows the award.
  void SaveCoins(int a);
  void ShowCoinsAward(int a);
  engine::Sequence DelayXP(bool done);
  engine::Sequence DelayMinusXP(bool done);
  engine::Sequence Acknowledge(engine::Ref<engine::GameObject> indicator, int labelChild,
                               bool done);
  engine::Sequence Conversationplusplus();
  TimerScript* Timer();
  void ClickSound();
  void LoadThroughLoadScreen(const std::string& scene);
  bool EndLevelOnce(const char* ending);

  bool levelEnded_ = false;
};

// Registers the controller's handlers for scene buttons and input scripts.
void RegisterGamePlayHandlers(engine::HandlerRegistry& handlers);

}  // namespace game
