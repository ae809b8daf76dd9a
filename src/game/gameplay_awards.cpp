// Coin and XP awards of the gameplay controller.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "game/game_constants.h"
#include "game/gameplay_script.h"

namespace game {
namespace {

constexpr double kShowDelay = 0.5;
constexpr double kLabelTime = 1.2;

// Gives null for a null reference, which SetActive and SetLabel both accept, so a scene without
// the indicator still has its totals saved.
engine::GameObject* Child(const engine::Ref<engine::GameObject>& parent, int index) {
  auto* p = parent.get();
  return p != nullptr ? p->GetChild(index) : nullptr;
}

void SetActive(engine::GameObject* object, bool active) {
  if (object != nullptr) object->SetActive(active);
}

void SetLabel(engine::GameObject* object, std::string text) {
  if (object == nullptr) return;
  if (auto* label = object->GetComponent<engine::Text>()) label->SetText(std::move(text));
}

// A total that has reached the top of the saved range stays there instead of wrapping round.
int Saturated(int total, int a) {
  // Added in 64 bits because an int sum could overflow before the clamp: 2147483600 + 100 gives
  // 2147483700, which is held at 2147483647. A negative amount is held at the lower limit the same
  // way.
  const int64_t sum = int64_t{total} + a;
  return static_cast<int>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max()));
}

}  // namespace

void GamePlayScript::AddCoins(int a) {
  SaveCoins(a);
  ShowCoinsAward(a);
}

void GamePlayScript::SaveCoins(int a) {
  auto& prefs = world().prefs();
  prefs.SetInt("Total_Coins",
               Saturated(prefs.GetInt("Total_Coins", GameConstants::_TotalCoins), a));
}

// Writes the amount on child 1 and hides the indicator, which DelayCoins brings back.
// LevelComplete saves first and its delayed sequence calls this later, so this must not touch the
// saved total.
void GamePlayScript::ShowCoinsAward(int a) {
  SetLabel(Child(Coins, 1), std::to_string(a));
  SetActive(Coins.get(), false);
  StartSequence("DelayCoins", DelayCoins(true));
}

engine::Sequence GamePlayScript::DelayCoins(bool done) {
  return Acknowledge(Coins, 1, done);
}

// Passing false replays the indicator without its amount label; the saved total is left alone.
void GamePlayScript::ResetCoins() {
  SetActive(Coins.get(), false);
  StartSequence("DelayCoins", DelayCoins(false));
}

void GamePlayScript::AddXP(int a) {
  auto& prefs = world().prefs();
  prefs.SetInt("Total_XP", Saturated(prefs.GetInt("Total_XP", GameConstants::_TotalCoins), a));
  SetActive(XP.get(), false);
  StartSequence("DelayXP", DelayXP(true));
}

engine::Sequence GamePlayScript::DelayXP(bool done) {
  return Acknowledge(XP, 1, done);
}

void GamePlayScript::ResetXP() {
  SetActive(XP.get(), false);
  StartSequence("DelayXP", DelayXP(false));
}

// With 200 to take, a total of 350 becomes 150, while a total of 150 stays as it is. The penalty
// label is child 2, apart from the award label at child 1.
void GamePlayScript::MinusXP(int a) {
  auto& prefs = world().prefs();
  const int total = prefs.GetInt("Total_XP", GameConstants::_TotalCoins);
  // The total never goes below zero: a penalty it cannot cover takes nothing.
  if (total >= a) {
    prefs.SetInt("Total_XP", total - a);
    SetLabel(Child(XP, 2), "-" + std::to_string(a));
  }
  SetActive(XP.get(), false);
  StartSequence("DelayMinusXP", DelayMinusXP(true));
}

engine::Sequence GamePlayScript::DelayMinusXP(bool done) {
  return Acknowledge(XP, 2, done);
}

// Shows the indicator again after a moment, then, for an award, its label for a while.
engine::Sequence GamePlayScript::Acknowledge(engine::Ref<engine::GameObject> indicator,
                                             int labelChild, bool done) {
  // The label goes on 0.5 s after the start and off at 1.7 s. The reference is held by value and
  // looked up again after each wait, since the object may have gone while the sequence was
  // suspended.
  co_await engine::Wait(kShowDelay);
  SetActive(indicator.get(), true);
  if (!done) co_return;
  SetActive(Child(indicator, labelChild), true);
  co_await engine::Wait(kLabelTime);
  SetActive(Child(indicator, labelChild), false);
}

}  // namespace game
