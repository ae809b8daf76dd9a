#include "game/coins_text.h"

#include <string>

namespace game {
namespace {

constexpr int kStep = 200;
constexpr double kStepSeconds = 0.01;

}  // namespace

void CoinsText::OnEnable() {
  label_ = gameObject().GetComponent<engine::Text>();
  if (!label_) {
    engine::Log::Error("CoinsText", gameObject().name() + ": no Text to show the total on");
    return;
  }
  temp = world().prefs().GetInt(current == Currency::XP ? "Total_XP" : "Total_Coins", 0);
  label_->SetText("");
  StopSequence("ShowCoins");
  StartSequence("ShowCoins", ShowCoins());
}

engine::Sequence CoinsText::ShowCoins() {
  // Wide enough that the last step past a total near the top of the range cannot wrap.
  int64_t i = 0;
  while (i < temp) {
    co_await engine::Wait(kStepSeconds);
    if (label_) label_->SetText(std::to_string(i));
    i += kStep;
  }
  if (label_) label_->SetText(std::to_string(temp));
}

}  // namespace game
