/*
 * Counts the level time down by each frame's delta and fails the level when it runs out. `stop`
 * halts the counting, `once` keeps the failure from repeating, and both StartTimer forms clear the
 * two.
 */
#include "game/timer_script.h"

#include <string>

#include "game/gameplay_script.h"

namespace game {

void TimerScript::StartTimer(float time) {
  timeVal = time;
  stop = false;
  once = false;
  ShowPanel(true);
}

void TimerScript::StartTimer() {
  stop = false;
  once = false;
  ShowPanel(true);
}

void TimerScript::StopTimer(bool showTimer) {
  stop = true;
  once = false;
  if (!showTimer) ShowPanel(false);
}

void TimerScript::ShowPanel(bool show) {
  if (!timeText) return;
  if (auto* panel = timeText->gameObject().parent()) panel->SetActive(show);
}

void TimerScript::Update() {
  if (!stop) {
    timeVal -= static_cast<float>(world().deltaTime());
    // Whole seconds, dropping the fraction toward zero.
    if (timeText) timeText->SetText(std::to_string(static_cast<int>(timeVal)));
  }
  if (timeVal <= 0 && !once) {
    if (auto* controller = GamePlayScript::_instance.get()) controller->LevelFailed();
    StopTimer(false);
    // Must follow StopTimer, which clears it; otherwise the next Update would fail the level
    // again.
    once = true;
  }
}

}  // namespace game
