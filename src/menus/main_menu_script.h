#pragma once
// Controller of the main menu scene: music, the coin balance, graphics quality, sound and
// music switches, the way between the menu's screens, the back button and the outward links.
#include "menus/policy_panel.h"
#include "platform/audio.h"
#include "platform/engine.h"

namespace game {

class MainMenuScript final : public engine::Component {
 public:
  static inline engine::Ref<MainMenuScript> _instance;

  engine::Ref<engine::GameObject> _MMobject;
  engine::Ref<engine::GameObject> _LSSobject;
  engine::Ref<engine::GameObject> _COINSobject;  // child 0 carries the balance label
  engine::Ref<engine::GameObject> _XPobject;
  engine::ClipRef mmSound;
  engine::ClipRef buttonClick;
  bool inLevelSelection = false;
  int unlockedLevels = 1;
  int totalCoins = 0;
  int totalXP = 0;
  engine::Ref<engine::GameObject> settingsPannel;
  engine::Ref<engine::GameObject> soundPannel;
  engine::Ref<engine::GameObject> musicPannel;
  engine::Ref<engine::GameObject> graphicPannel;  // children 0..2: low, medium, high
  engine::Ref<engine::GameObject> selectionPannel;
  engine::Ref<engine::GameObject> exitPannel;
  engine::Ref<engine::GameObject> headerPannel;
  engine::Ref<engine::GameObject> storePannel;
  engine::Ref<engine::GameObject> watchVideoStore;
  bool isMM = true;
  bool isstore2MM = false;
  engine::Ref<PolicyPanel> policyPanel;  // Privacy shows it while no policy address is set

  // Quality level the renderer gets for each "GraphicVal"; any other value counts as 2.
  static int QualityLevelFor(int graphicVal);

  void ButtonClickSound();
  void InitializeCoins();
  void InitializeGraphicSettings();
  void InitializeSounds();
  void GraphicSettingButton(int a);
  void SoundOff(engine::GameObject* btn);
  void SoundOn(engine::GameObject* btn);
  void MusicOff(engine::GameObject* btn);
  void MusicOn(engine::GameObject* btn);
  void Settings();
  void CloseSettings();
  void CarSelection();
  void PlayLevelSelection();
  void OpenStore();
  void WatchVideoStore();
  void BacktoMM();
  // The back key: closes what stands over the screen (the policy, the quit question, a
  // purchase result), else goes back as BacktoMM does.
  void Back();
  void OnExit(bool isQuit);
  void RateUs();
  void MoreApps();
  void btn_MoreGameClick();
  void PrivacyPolicy();
  void PlayLevel(int i);

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void ApplySounds(int s);
  void ApplyMusic(int m);
};

}  // namespace game
