#pragma once
// Timed sequences: C++20 coroutines started on a component and resumed by the world's
// frame loop. Waits are in scaled game time unless they say otherwise.
#include <any>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class Component;
class SequenceScheduler;

enum class WaitKind { None, Scaled, Unscaled, NextFrame, EndOfFrame, Sequence, Until };

// Scheduler record of one running sequence.
struct SequenceState {
  uint64_t id = 0;
  std::string name;
  Component* owner = nullptr;  // stops its sequences before it goes away
  SequenceScheduler* scheduler = nullptr;
  std::coroutine_handle<> handle;
  WaitKind wait = WaitKind::None;
  double resumeAt = 0;
  uint64_t suspendFrame = 0;
  std::function<bool()> until;
  std::vector<std::weak_ptr<SequenceState>> waiters;
  std::weak_ptr<SequenceState> self;
  std::any latest;
  int produced = 0;
  bool running = false;
  bool finished = false;
  bool stopRequested = false;
};

namespace detail {
void SuspendOn(SequenceState* state, WaitKind kind, double seconds);
void SuspendUntil(SequenceState* state, std::function<bool()> predicate);
// Returns false when the target already ended, so the waiter goes straight on.
bool SuspendOnSequence(SequenceState* state, const std::shared_ptr<SequenceState>& target);
void ReportException(SequenceState* state);
}  // namespace detail

// The return type of a sequence coroutine. It does nothing until started on a component.
class Sequence {
 public:
  struct promise_type {
    SequenceState* state = nullptr;
    Sequence get_return_object() {
      return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { detail::ReportException(state); }
    // Publishes a value to whoever holds the handle, then waits for the next frame.
    template <class T>
    std::suspend_always yield_value(T&& value) {
      state->latest = std::forward<T>(value);
      ++state->produced;
      detail::SuspendOn(state, WaitKind::NextFrame, 0);
      return {};
    }
  };
  using Handle = std::coroutine_handle<promise_type>;

  explicit Sequence(Handle h) : handle_(h) {}
  Sequence(Sequence&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Sequence& operator=(Sequence&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence() {
    if (handle_) handle_.destroy();
  }

  Handle Release() { return std::exchange(handle_, {}); }

 private:
  Handle handle_;
};

// A handle to a started sequence; empty and not running once the sequence has ended.
class SequenceHandle {
 public:
  SequenceHandle() = default;
  explicit SequenceHandle(std::weak_ptr<SequenceState> s) : state_(std::move(s)) {}

  bool IsRunning() const;
  void Stop() const;
  std::string name() const;
  int ProducedCount() const;
  // The value most recently passed to co_yield, if it was a T.
  template <class T>
  std::optional<T> Latest() const {
    auto s = state_.lock();
    if (!s || !s->latest.has_value()) return std::nullopt;
    if (const T* v = std::any_cast<T>(&s->latest)) return *v;
    return std::nullopt;
  }

  // co_await handle: resumes once that sequence has ended (finished or stopped).
  struct Awaiter {
    std::shared_ptr<SequenceState> target;
    bool await_ready() const noexcept { return !target || target->finished; }
    bool await_suspend(Sequence::Handle h) {
      return detail::SuspendOnSequence(h.promise().state, target);
    }
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() const { return Awaiter{state_.lock()}; }

 private:
  std::weak_ptr<SequenceState> state_;
};

struct TimedAwaiter {
  WaitKind kind;
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const {
    detail::SuspendOn(h.promise().state, kind, seconds);
  }
  void await_resume() const noexcept {}
};

struct UntilAwaiter {
  std::function<bool()> predicate;
  bool await_ready() const { return predicate(); }
  void await_suspend(Sequence::Handle h) {
    detail::SuspendUntil(h.promise().state, std::move(predicate));
  }
  void await_resume() const noexcept {}
};

// Waits for this many seconds of scaled game time (a time scale of 0 holds it).
inline TimedAwaiter Wait(double seconds) {
  return {WaitKind::Scaled, seconds};
}
// Waits in real run time, for screens that go on while the game is frozen.
inline TimedAwaiter WaitUnscaled(double seconds) {
  return {WaitKind::Unscaled, seconds};
}
inline TimedAwaiter NextFrame() {
  return {WaitKind::NextFrame, 0};
}
// Resumes after this frame's update and render, before destruction is flushed.
inline TimedAwaiter EndOfFrame() {
  return {WaitKind::EndOfFrame, 0};
}
// Checked once a frame, from the next frame on.
inline UntilAwaiter WaitUntil(std::function<bool()> predicate) {
  return {std::move(predicate)};
}

// Owns every running sequence of one world.
class SequenceScheduler {
 public:
  SequenceScheduler() = default;
  SequenceScheduler(const SequenceScheduler&) = delete;
  SequenceScheduler& operator=(const SequenceScheduler&) = delete;
  ~SequenceScheduler();

  // Runs the sequence synchronously to its first wait.
  SequenceHandle Start(Component* owner, std::string name, Sequence sequence);
  void Stop(SequenceState* state);
  void StopAllOf(Component* owner);

  // Frame hooks, called by the world with its clocks.
  void SetClock(uint64_t frame, double time, double unscaledTime);
  void RunDue();
  void RunEndOfFrame();

  size_t RunningCount() const;
  uint64_t frame() const { return frame_; }
  double time() const { return time_; }
  double unscaledTime() const { return unscaledTime_; }
  bool inEndOfFrame() const { return inEndOfFrame_; }

 private:
  bool IsDue(const SequenceState& s) const;
  void Resume(const std::shared_ptr<SequenceState>& s);
  void Finish(const std::shared_ptr<SequenceState>& s);
  void RunReady();
  void Compact();

  std::vector<std::shared_ptr<SequenceState>> states_;
  std::vector<std::shared_ptr<SequenceState>> ready_;
  uint64_t nextId_ = 1;
  uint64_t frame_ = 0;
  double time_ = 0;
  double unscaledTime_ = 0;
  bool inEndOfFrame_ = false;
  bool needsCompact_ = false;
};

}  // namespace engine
