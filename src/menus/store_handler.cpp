/*
 * Slides the store strip between x 0 and x -1500 in timed steps, each move running as a named
 * sequence. The arrows change over only after the last step, so the one just used goes dead at its
 * end of the strip and the other comes alive.
 */
#include "menus/store_handler.h"

namespace game {
namespace {

constexpr const char* kLog = "StoreHandler";
constexpr int kStripEnd = 1500;
constexpr int kStripStep = 300;
constexpr double kStripWait = 0.3;

void SetStripX(const engine::Ref<engine::GameObject>& strip, int x) {
  auto* o = strip.get();
  auto* rect = o != nullptr ? o->GetComponent<engine::RectTransform>() : nullptr;
  if (rect != nullptr) rect->anchoredPosition = {static_cast<float>(x), 0.0f};
}

void SetInteractable(const engine::Ref<engine::Button>& button, bool interactable) {
  if (auto* b = button.get()) b->interactable = interactable;
}

}  // namespace

void StoreHandler::Start() {
  // The listeners hold a weak handle, so a click after this component is gone does nothing.
  engine::Ref<StoreHandler> self(this);
  if (auto* b = left.get()) {
    b->AddListener([self] {
      if (auto* s = self.get()) s->MoveLeft();
    });
  }
  if (auto* b = right.get()) {
    b->AddListener([self] {
      if (auto* s = self.get()) s->MoveRight();
    });
  }
}

void StoreHandler::MoveLeft() {
  StartSequence("DelayMoveLeftPannel", DelayMoveLeftPannel());
}

void StoreHandler::MoveRight() {
  StartSequence("DelayMoveRightPannel", DelayMoveRightPannel());
}

engine::Sequence StoreHandler::DelayMoveRightPannel() {
  engine::Log::Info(kLog, "Move Right");
  // Six steps, 0 to -1500 by 300, each after a 0.3 second wait, take about 1.8 seconds.
  for (int i = 0; i <= kStripEnd; i += kStripStep) {
    co_await engine::Wait(kStripWait);
    SetStripX(storePannel, -i);
  }
  SetInteractable(right, false);
  SetInteractable(left, true);
}

engine::Sequence StoreHandler::DelayMoveLeftPannel() {
  engine::Log::Info(kLog, "Move Left");
  for (int i = kStripEnd; i >= 0; i -= kStripStep) {
    co_await engine::Wait(kStripWait);
    SetStripX(storePannel, -i);
  }
  SetInteractable(right, true);
  SetInteractable(left, false);
}

}  // namespace game
