#pragma once
// Scene builders and the registry that maps scene names to them, in build order.
#include <coroutine>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class World;

// A scene builder that can be run in steps: `co_yield fraction` (0..1) marks a step boundary.
// A builder with no step boundary ends with `co_return;`.
class SceneBuild {
 public:
  struct promise_type {
    float progress = 0;
    std::exception_ptr error;
    SceneBuild get_return_object() {
      return SceneBuild(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    std::suspend_always yield_value(float fraction) noexcept {
      progress = fraction;
      return {};
    }
    void return_void() { progress = 1; }
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  SceneBuild() = default;
  explicit SceneBuild(Handle h) : handle_(h) {}
  SceneBuild(SceneBuild&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  SceneBuild& operator=(SceneBuild&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  SceneBuild(const SceneBuild&) = delete;
  SceneBuild& operator=(const SceneBuild&) = delete;
  ~SceneBuild() {
    if (handle_) handle_.destroy();
  }

  // Runs one step; returns true once the build has ended (finished or failed).
  bool Step();
  bool done() const { return !handle_ || handle_.done(); }
  float progress() const { return handle_ ? handle_.promise().progress : 1.0f; }
  // The exception a builder threw, rethrown once; the build is over after it.
  void RethrowIfFailed();

 private:
  Handle handle_;
};

using SceneBuilder = std::function<SceneBuild(World&)>;

class SceneRegistry {
 public:
  void Add(std::string name, SceneBuilder builder);
  // A builder that makes its whole scene in one step.
  void AddSimple(std::string name, std::function<void(World&)> builder);
  const SceneBuilder* Find(std::string_view name) const;
  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  // Scene names in the order they were added.
  std::vector<std::string> BuildOrder() const;

 private:
  std::vector<std::pair<std::string, SceneBuilder>> scenes_;
};

}  // namespace engine
