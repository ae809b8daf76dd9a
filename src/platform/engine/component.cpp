/*
 * Passes a component's calls on to the object that owns it and to that object's world, which does
 * the enabling and runs the sequences. The component's own flags change before the world is told.
 * A sequence needs an owner that is active in the hierarchy.
 */
#include "platform/engine/component.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace engine {

Component::~Component() = default;

Transform& Component::transform() const {
  return owner_->transform();
}

World& Component::world() const {
  return owner_->world();
}

// Clears the component's own mark first, then the owner's copy of it, then tells the world;
// without an owner only the mark changes.
void Component::ResumeUpdate() {
  if ((idle_ & kIdleUpdate) == 0) return;
  idle_ = static_cast<uint8_t>(idle_ & ~kIdleUpdate);
  if (owner_ == nullptr) return;
  owner_->ComponentResumed(*this, kIdleUpdate);
  world().ResumeHooks(*owner_, kIdleUpdate);
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (owner_ != nullptr) world().OnEnabledChanged(*this);
}

SequenceHandle Component::StartSequence(std::string name, Sequence sequence) {
  if (IsDestroyed() || owner_ == nullptr || !owner_->activeInHierarchy()) {
    Log::Error("Sequence", "cannot start " + name + " on an inactive or destroyed object");
    return {};
  }
  return world().sequences().Start(this, std::move(name), std::move(sequence));
}

void Component::StopSequence(std::string_view name) {
  // Loops over a copy, as stopping a sequence may alter the list.
  auto list = sequences_;
  for (auto* s : list) {
    if (s->name == name) world().sequences().Stop(s);
  }
}

void Component::StopAllSequences() {
  if (owner_ != nullptr) world().sequences().StopAllOf(this);
}

bool Component::IsRunning(std::string_view name) const {
  for (auto* s : sequences_) {
    if (s->name == name && !s->finished && !s->stopRequested) return true;
  }
  return false;
}

namespace {
// Takes its parameters by value: they live in the coroutine's frame, and the caller has returned
// by the time fn runs.
Sequence InvokeAfter(std::function<void()> fn, double seconds) {
  co_await Wait(seconds);
  fn();
}
}  // namespace

SequenceHandle Component::Invoke(std::string name, std::function<void()> fn, double seconds) {
  return StartSequence(std::move(name), InvokeAfter(std::move(fn), seconds));
}

}  // namespace engine
