/*
 * Derives one state name from named bool flags and times how long it has lasted.
 */
#include "platform/animator.h"

namespace engine {

void Animator::SetBool(std::string_view name, bool value) {
  // Still valid after the write, as state() returns only literals.
  const std::string_view before = state();
  auto it = flags_.find(name);
  if (it == flags_.end()) {
    flags_.emplace(std::string(name), value);
  } else {
    it->second = value;
  }
  // While "receive" is true, flipping "idle" changes no state, so the clock runs on.
  if (state() != before) stateTime_ = 0;
}

bool Animator::GetBool(std::string_view name) const {
  auto it = flags_.find(name);
  return it != flags_.end() && it->second;
}

std::string_view Animator::state() const {
  if (GetBool("receive")) return "receive";
  if (GetBool("idle")) return "idle";
  return "default";
}

void Animator::Update() {
  stateTime_ += world().deltaTime();
}

}  // namespace engine
