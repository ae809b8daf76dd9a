#pragma once
// Types its label's text out one character at a time with a click each, then shows the OK
// button. Characters are UTF-16 code units, so a character outside the basic plane takes two
// steps and appears whole on the second.
#include <string>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

class AutoText final : public engine::Component {
 public:
  engine::ClipRef textAudio;  // the click; none types silently
  std::string objectiveText;  // the whole text, taken from the label on each show
  std::string currentTxt;     // what is typed so far
  engine::Ref<engine::GameObject> okButton;

 protected:
  void OnEnable() override;

 private:
  engine::Sequence ShowText();

  engine::Ref<engine::Text> label_;
};

}  // namespace game
