#pragma once
// The mode and level selection screen: two modes bought with coins, the mission and driving
// test grids opened by the saved unlocks, and the launch of the gameplay scene.
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

class LevelSelectionHandler final : public engine::Component {
 public:
  static constexpr int kMissionModePrice = 1000;
  static constexpr int kCareerModePrice = 500;
  static constexpr int kDrivingTestModePrice = 100;

  engine::Ref<engine::GameObject> modeSelectionPannel;
  engine::Ref<engine::GameObject> missionSelectionPannel;
  engine::Ref<engine::GameObject> drivingTestPannel;  // child 0 holds the test buttons
  engine::Ref<engine::GameObject> missionRightButton;
  engine::Ref<engine::GameObject> missionLeftBtn;
  engine::Ref<engine::GameObject> missionPannel;  // the sliding strip of mission buttons
  engine::Ref<engine::Button> missionUnlockButton;
  engine::Ref<engine::Button> careerUnlockButton;
  engine::Ref<engine::Button> drivingTestUnlockButton;
  engine::Ref<engine::Button> missionMode;
  engine::Ref<engine::Button> careerMode;
  engine::Ref<engine::Button> drivingTestMode;
  engine::ClipRef buttonclicksound;

  void Init_Modes();
  void UnlockMissionMode();
  void UnlockCareerMode();
  void UnlockDrivingtestMode();
  void FreeModeClicked();
  void CareerModeClicked();
  void DrivingLicenseModeClicked();
  void MissionModeClicked();
  void DrivingTestPlayLevel(int level);
  void MissionsPlayLevel(int level);
  void Init_DrivingTestLevels();
  void Init_MissionLevels();
  void MissionMoveRight();
  void MissionMoveLeft();

 protected:
  void OnEnable() override;

 private:
  void Unlock(int price, const char* key);
  void Launch(int mode, const char* levelKey, int level, const char* logLine);
  engine::Sequence DelayMissionMoveRightPannel();
  engine::Sequence DelayMissionMoveLeftPannel();
};

}  // namespace game
