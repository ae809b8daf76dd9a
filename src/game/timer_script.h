#pragma once
// The level countdown: counts down in game time, shows whole seconds, fails the level once.
#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

class TimerScript final : public engine::Component {
 public:
  float timeVal = 15;
  bool stop = true;
  engine::Ref<engine::Text> timeText;  // its parent is the timer panel
  bool once = false;

  void StartTimer(float time);
  void StartTimer();  // resumes with the time left
  void StopTimer(bool showTimer);

 protected:
  void Update() override;

 private:
  void ShowPanel(bool show);
};

}  // namespace game
