/*
 * Advances coroutine scene builds one resume at a time, and keeps named builders in a list
 * searched from the front. A builder's exception stays in its promise until RethrowIfFailed takes
 * it out.
 */
#include "platform/engine/scene.h"

namespace engine {

bool SceneBuild::Step() {
  if (done()) return true;
  handle_.resume();
  return handle_.done();
}

void SceneBuild::RethrowIfFailed() {
  if (!handle_) return;
  if (auto error = std::exchange(handle_.promise().error, nullptr)) std::rethrow_exception(error);
}

void SceneRegistry::Add(std::string name, SceneBuilder builder) {
  for (auto& [n, b] : scenes_) {
    if (n == name) {
      // A repeated name swaps the builder but keeps its place in BuildOrder.
      b = std::move(builder);
      return;
    }
  }
  scenes_.emplace_back(std::move(name), std::move(builder));
}

namespace {
// The builder is taken by value because the coroutine starts suspended: its frame needs its own
// copy until the first Step.
SceneBuild OneStep(std::function<void(World&)> builder, World& world) {
  builder(world);
  co_return;
}
}  // namespace

void SceneRegistry::AddSimple(std::string name, std::function<void(World&)> builder) {
  Add(std::move(name),
      [builder = std::move(builder)](World& world) { return OneStep(builder, world); });
}

const SceneBuilder* SceneRegistry::Find(std::string_view name) const {
  for (const auto& [n, b] : scenes_) {
    if (n == name) return &b;
  }
  return nullptr;
}

std::vector<std::string> SceneRegistry::BuildOrder() const {
  std::vector<std::string> out;
  out.reserve(scenes_.size());
  for (const auto& [n, b] : scenes_) out.push_back(n);
  return out;
}

}  // namespace engine
