#include "game/blackout.h"

namespace game {
namespace {

constexpr double kBlackSeconds = 2;
constexpr double kFadeSeconds = 2;
constexpr double kOffAfterFadeStarts = 3;

}  // namespace

void Blackout::Awake() {
  blackImg = gameObject().GetComponent<engine::Image>();
}

void Blackout::OnEnable() {
  // The image may have been added after this component woke.
  if (!blackImg) blackImg = gameObject().GetComponent<engine::Image>();
  if (!blackImg) engine::Log::Error("Blackout", gameObject().name() + ": no Image to fade");
  // A fade left half done by the last showing must not carry over: every showing starts black.
  if (blackImg) blackImg->CrossFadeAlpha(1, 0, false);
  StopSequence("DelayblackoutImg");
  StartSequence("DelayblackoutImg", DelayblackoutImg());
}

engine::Sequence Blackout::DelayblackoutImg() {
  co_await engine::Wait(kBlackSeconds);
  if (blackImg) blackImg->CrossFadeAlpha(0, kFadeSeconds, false);
  co_await engine::Wait(kOffAfterFadeStarts);
  gameObject().SetActive(false);
}

}  // namespace game
