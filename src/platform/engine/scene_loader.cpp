/*
 * Changes scenes by way of a loading scene. LoadScene records the target and shows the loading
 * scene; on a later frame Update begins a staged build of the target and steps it once per call. A
 * finished build is activated at once, or held in Waiting until ActivateScene when activation is
 * manual.
 */
#include "platform/scene_loader.h"

#include <algorithm>
#include <cmath>

namespace engine {

SceneLoader& SceneLoader::Get(World& world) {
  for (auto* loader : world.FindObjectsOfType<SceneLoader>()) return *loader;
  auto& object = world.CreateObject("SceneLoader");
  world.DontDestroyOnLoad(object);
  return object.AddComponent<SceneLoader>();
}

void SceneLoader::LoadScene(const std::string& target, bool manualActivation,
                            const std::string& loadingScene) {
  // Resetting comes before the name check, so an unknown target still cancels the load in
  // progress. Callbacks are dropped too: subscribe after calling LoadScene.
  waiting_.clear();
  progress_ = 0;
  activationRequested_ = false;
  world().DiscardStagedBuild();
  if (!world().scenes().Has(target)) {
    Log::Error("SceneLoader", "no scene named " + target);
    phase_ = Phase::Idle;
    return;
  }
  target_ = target;
  manual_ = manualActivation;
  phase_ = Phase::ShowingLoadingScene;
  requestFrame_ = world().time().frameCount;
  if (world().scenes().Has(loadingScene)) {
    world().LoadScene(loadingScene);
  } else {
    Log::Error("SceneLoader",
               "no loading scene named " + loadingScene + "; loading " + target + " without one");
  }
}

void SceneLoader::ActivateScene() {
  if (phase_ == Phase::Waiting) {
    world().ActivateStagedBuild();
    phase_ = Phase::Idle;
    return;
  }
  // Asked early: the scene goes up as soon as it is ready.
  if (phase_ != Phase::Idle) activationRequested_ = true;
}

void SceneLoader::SubscribeWaitingForActivation(std::function<void()> callback) {
  waiting_.push_back(std::move(callback));
}

void SceneLoader::Update() {
  switch (phase_) {
    case Phase::Idle:
      return;
    case Phase::ShowingLoadingScene:
      // A request made during a frame shows the loading scene when that frame ends.
      if (world().time().frameCount <= requestFrame_) return;
      if (!world().BeginStagedBuild(target_)) {
        phase_ = Phase::Idle;
        return;
      }
      phase_ = Phase::Building;
      [[fallthrough]];
    case Phase::Building: {
      const bool done = world().StepStagedBuild();
      if (!done) {
        const auto pct = static_cast<int>(std::floor(world().stagedProgress() * 100.0f));
        // The percentage never falls during a load and stops at 99, so 100 means the build has
        // ended: 0.426 shows as 42, and a yielded 1.0 as 99.
        progress_ = std::clamp(std::max(pct, progress_), 0, 99);
        return;
      }
      progress_ = 100;
      if (!manual_ || activationRequested_) {
        world().ActivateStagedBuild();
        phase_ = Phase::Idle;
        return;
      }
      phase_ = Phase::Waiting;
      [[fallthrough]];
    }
    case Phase::Waiting: {
      // Runs on each Update spent waiting, not once. The copy keeps the loop valid if a callback
      // subscribes another or calls LoadScene, which clears the list.
      auto callbacks = waiting_;
      for (auto& cb : callbacks) cb();
      return;
    }
  }
}

}  // namespace engine
