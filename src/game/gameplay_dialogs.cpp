// The objective dialogs, the mission's phone call and the rating prompt of the controller.
#include <algorithm>
#include <string>

#include "audio/sound_manager.h"
#include "game/game_constants.h"
#include "game/gameplay_script.h"
#include "game/gameplay_util.h"
#include "game/spawn_handler.h"
#include "platform/animator.h"
#include "platform/app.h"

namespace game {
namespace {
constexpr const char* kLog = "GamePlay";
constexpr double kBeforeFirstLine = 2;
constexpr double kLineTime = 4;
}  // namespace

// A missing label only loses the text; the dialog still opens.
void GamePlayScript::GiveOrderFirst(std::string s) {
  if (auto* label = DialogLabel(StartObjectiveScreen)) label->SetText(std::move(s));
  SetActive(StartObjectiveScreen, true);
}

void GamePlayScript::CloseFirstOrder() {
  ClickSound();
  SetActive(StartObjectiveScreen, false);
}

// The countdown stops before the dialog opens, and OK_ButtonPressed resumes it in mission and
// career mode.
void GamePlayScript::ShowObjectiveScreen(std::string s) {
  StopTimer(true);
  if (auto* label = DialogLabel(objectiveScreen)) label->SetText(std::move(s));
  SetActive(objectiveScreen, true);
}

// Opens the dialog with whatever text its label already holds.
void GamePlayScript::ShowObjectiveScreen() {
  StopTimer(true);
  SetActive(objectiveScreen, true);
}

void GamePlayScript::OK_ButtonPressed() {
  SoundManager::PlayMusic(world(), gpSound);
  ClickSound();
  SetActive(objectiveScreen, false);
  // Awake stops the countdown in free and driving mode, so resuming it there would start a clock
  // the level does not use.
  if (currentMode == GameMode::MissionMode || currentMode == GameMode::CareerMode) ResumeTimer();
  SetActive(Coins, true);
  SetActive(XP, true);
}

void GamePlayScript::ShowConversationDialog() {
  SetActive(ConversationDialogbox, true);
  engine::Log::Info(
      kLog, "The Lenght Of Conversation is" + std::to_string(GameConstants::conversation.size()));
  StartSequence("Conversationplusplus", Conversationplusplus());
}

// Shows a line every 4 s after a lead of 2 s: with the 11 lines of the conversation, the call
// closes itself through OkGotIt 46 s after it began. isskip is tested before each line, so a
// skipped call shows no more.
engine::Sequence GamePlayScript::Conversationplusplus() {
  co_await engine::Wait(kBeforeFirstLine);
  const bool female =
      std::find(evenlevel.begin(), evenlevel.end(), selectedMission) != evenlevel.end();
  const auto& voices = female ? TalkingFemale : TalkingMale;
  const auto lines = static_cast<int>(GameConstants::conversation.size());
  for (int i = 0; i < lines && !isskip; ++i) {
    if (auto* label = Child(ConversationDialogbox.get(), 0)) {
      if (auto* text = label->GetComponent<engine::Text>()) {
        text->SetText(GameConstants::conversation[static_cast<size_t>(i)]);
      }
    }
    // The voice list may be shorter than the conversation; lines beyond its end appear without a
    // clip and still keep their 4 s.
    if (static_cast<size_t>(i) < voices.size()) {
      SoundManager::PlayConverSationSound(world(), voices[static_cast<size_t>(i)]);
    }
    co_await engine::Wait(kLineTime);
    if (i == lines - 1) OkGotIt();
  }
}

void GamePlayScript::OkGotIt() {
  // The call ends once, whether by its last line or by the player.
  if (isskip) return;
  StopSequence("Conversationplusplus");
  isskip = true;
  // Missions count from 1 and the lists from 0, so mission 4 uses element 3. The cast turns a
  // negative number into a huge one, which the size tests reject; zero fails the lower test.
  const auto m = static_cast<size_t>(selectedMission);
  if (m >= 1 && m <= anim.size()) {
    if (auto* caller = anim[m - 1].get()) caller->SetBool("idle", true);
  }
  if (m >= 1 && m <= cousCam.size()) SetActive(cousCam[m - 1], false);
  SoundManager::PlayMusic(world(), gpSound);
  ClickSound();
  SetActive(ConversationPanelWindow, false);
  SetActive(callingscene, false);
  // The ride begins here: the camera, controls and city map that Start switches on at once in the
  // other modes wait for the call to end.
  SetActive(BikeCamera, true);
  if (auto* spawner = spawnhandler.get()) spawner->SpawnTaxi();
  world().SetTimeScale(1);
  world().app().audioPaused = false;
  SetActive(BikeControlBtns, true);
  SetActive(citymap, true);
}

void GamePlayScript::ShowRateScreen() {
  SoundManager::PauseAllMusic(world());
  SoundManager::PlaySound(world(), levelcompleteSound);
  SetActive(rateScreen, true);
}

void GamePlayScript::Rate() {
  ClickSound();
  engine::OpenAddress(world(), GameConstants::_RateUs);
  SetActive(rateScreen, false);
}

void GamePlayScript::NotNow() {
  ClickSound();
  SetActive(rateScreen, false);
}

}  // namespace game
