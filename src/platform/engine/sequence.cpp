/*
 * Runs coroutine sequences against a frame clock. A co_await records its wait in the
 * SequenceState, and RunDue or RunEndOfFrame resumes the coroutine once that wait is met. A
 * sequence that returns, throws or is stopped goes through Finish, which frees its frame and
 * queues its waiters for RunReady. SetClock belongs before RunDue in a frame, since new waits and
 * due checks both read the stored clock. Ended records stay in states_ until Compact, so the index
 * loops hold while sequences start or stop others.
 */
#include "platform/engine/sequence.h"

#include <algorithm>
#include <exception>

#include "platform/engine/component.h"
#include "platform/engine/log.h"

namespace engine {
namespace {
// Time comparisons forgive the drift of summing frame times.
constexpr double kTimeEpsilon = 1e-7;
}  // namespace

namespace detail {

void SuspendOn(SequenceState* state, WaitKind kind, double seconds) {
  const auto* sched = state->scheduler;
  state->wait = kind;
  state->suspendFrame = sched->frame();
  if (kind == WaitKind::Scaled) state->resumeAt = sched->time() + seconds;
  if (kind == WaitKind::Unscaled) state->resumeAt = sched->unscaledTime() + seconds;
  // A wait begun during the end-of-frame pass belongs to the next frame's end.
  if (kind == WaitKind::EndOfFrame) state->resumeAt = sched->inEndOfFrame() ? -1 : 0;
}

void SuspendUntil(SequenceState* state, std::function<bool()> predicate) {
  state->wait = WaitKind::Until;
  state->suspendFrame = state->scheduler->frame();
  state->until = std::move(predicate);
}

bool SuspendOnSequence(SequenceState* state, const std::shared_ptr<SequenceState>& target) {
  if (!target || target->finished) return false;
  state->wait = WaitKind::Sequence;
  state->suspendFrame = state->scheduler->frame();
  target->waiters.push_back(state->self);
  return true;
}

void ReportException(SequenceState* state) {
  std::string what = "unknown exception";
  try {
    // Rethrows the exception being handled to get at its text, so call this only while one is
    // being handled; a bare throw with none ends the program.
    throw;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  Log::Error("Sequence", (state != nullptr ? state->name : std::string("?")) + " stopped: " + what);
}

}  // namespace detail

bool SequenceHandle::IsRunning() const {
  auto s = state_.lock();
  return s && !s->finished && !s->stopRequested;
}

void SequenceHandle::Stop() const {
  if (auto s = state_.lock()) {
    if (!s->finished) s->scheduler->Stop(s.get());
  }
}

std::string SequenceHandle::name() const {
  auto s = state_.lock();
  return s ? s->name : std::string();
}

int SequenceHandle::ProducedCount() const {
  auto s = state_.lock();
  return s ? s->produced : 0;
}

SequenceScheduler::~SequenceScheduler() {
  for (auto& s : states_) {
    if (!s->finished && s->handle) {
      s->finished = true;
      s->handle.destroy();
      s->handle = {};
    }
  }
}

SequenceHandle SequenceScheduler::Start(Component* owner, std::string name, Sequence sequence) {
  auto handle = sequence.Release();
  if (!handle) return {};
  auto state = std::make_shared<SequenceState>();
  state->id = nextId_++;
  state->name = std::move(name);
  state->owner = owner;
  state->scheduler = this;
  state->handle = handle;
  state->self = state;
  // Must be set before Resume: the first wait in the body reaches its record through the promise.
  handle.promise().state = state.get();
  states_.push_back(state);
  if (owner != nullptr) owner->sequences_.push_back(state.get());
  Resume(state);
  return SequenceHandle(state);
}

void SequenceScheduler::Stop(SequenceState* state) {
  if (state->finished) return;
  if (state->running) {
    // Its frame is on the stack: end it once it next suspends.
    state->stopRequested = true;
    return;
  }
  auto shared = state->self.lock();
  if (shared) Finish(shared);
}

void SequenceScheduler::StopAllOf(Component* owner) {
  // Finishing edits the owner's list, so work from a copy.
  auto list = owner->sequences_;
  for (auto* s : list) Stop(s);
}

void SequenceScheduler::SetClock(uint64_t frame, double time, double unscaledTime) {
  frame_ = frame;
  time_ = time;
  unscaledTime_ = unscaledTime;
}

bool SequenceScheduler::IsDue(const SequenceState& s) const {
  if (s.finished || s.running || s.stopRequested) return false;
  // No timed, next-frame or predicate wait ends in the frame it began: Wait(0) begun in frame 10
  // is due in frame 11.
  if (frame_ <= s.suspendFrame) return false;
  switch (s.wait) {
    case WaitKind::Scaled:
      // Ten steps of 0.1 sum to 0.9999999999999999, just short of a resumeAt of 1.0; the epsilon
      // ends the wait on that frame, not one later.
      return time_ + kTimeEpsilon >= s.resumeAt;
    case WaitKind::Unscaled:
      return unscaledTime_ + kTimeEpsilon >= s.resumeAt;
    case WaitKind::NextFrame:
      return true;
    case WaitKind::Until:
      return s.until && s.until();
    case WaitKind::None:
    case WaitKind::EndOfFrame:
    case WaitKind::Sequence:
      return false;
  }
  return false;
}

void SequenceScheduler::Resume(const std::shared_ptr<SequenceState>& s) {
  s->wait = WaitKind::None;
  s->until = nullptr;
  s->running = true;
  s->handle.resume();
  s->running = false;
  // A completed coroutine stays suspended at its final point, so its frame still exists and Finish
  // has to destroy it.
  if (s->handle.done() || s->stopRequested) Finish(s);
}

void SequenceScheduler::Finish(const std::shared_ptr<SequenceState>& s) {
  if (s->finished) return;
  // Set before the frame is destroyed, so a destructor in it that stops this same sequence finds
  // nothing left to do.
  s->finished = true;
  auto handle = std::exchange(s->handle, {});
  if (handle) handle.destroy();
  if (s->owner != nullptr) {
    auto& list = s->owner->sequences_;
    list.erase(std::remove(list.begin(), list.end(), s.get()), list.end());
    s->owner = nullptr;
  }
  for (auto& w : s->waiters) {
    if (auto waiter = w.lock()) {
      // Queued, not resumed here, because Finish can be reached through Stop from inside another
      // sequence's code.
      if (!waiter->finished && waiter->wait == WaitKind::Sequence) ready_.push_back(waiter);
    }
  }
  s->waiters.clear();
  needsCompact_ = true;
}

void SequenceScheduler::RunReady() {
  // A waiter goes on in the same pass as the sequence it waited for ended.
  while (!ready_.empty()) {
    auto batch = std::move(ready_);
    ready_.clear();
    for (auto& s : batch) {
      // Checked again because an earlier sequence in the batch may have stopped this one.
      if (!s->finished && !s->running && s->wait == WaitKind::Sequence) Resume(s);
    }
  }
}

void SequenceScheduler::RunDue() {
  // Picks up waiters of sequences that were stopped between passes.
  RunReady();
  const size_t n = states_.size();
  for (size_t i = 0; i < n; ++i) {
    if (!IsDue(*states_[i])) continue;
    auto s = states_[i];  // keep it alive while it runs
    Resume(s);
    RunReady();
  }
  Compact();
}

void SequenceScheduler::RunEndOfFrame() {
  inEndOfFrame_ = true;
  const size_t n = states_.size();
  for (size_t i = 0; i < n; ++i) {
    auto& ref = states_[i];
    if (ref->finished || ref->running || ref->wait != WaitKind::EndOfFrame) continue;
    // A resumeAt of -1 marks a wait begun inside this pass. Without the check, a sequence resumed
    // early by RunReady that waits for the end of frame again would run twice when the loop
    // reaches it.
    if (ref->suspendFrame == frame_ && ref->resumeAt < 0) continue;
    // Copied before resuming: a Start inside the sequence can grow states_ and leave ref dangling.
    auto s = ref;
    Resume(s);
    RunReady();
  }
  inEndOfFrame_ = false;
  Compact();
}

void SequenceScheduler::Compact() {
  if (!needsCompact_) return;
  needsCompact_ = false;
  std::erase_if(states_, [](const std::shared_ptr<SequenceState>& s) { return s->finished; });
}

size_t SequenceScheduler::RunningCount() const {
  return static_cast<size_t>(
      std::count_if(states_.begin(), states_.end(), [](const auto& s) { return !s->finished; }));
}

}  // namespace engine
