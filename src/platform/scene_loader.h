#pragma once
// Loads a scene through a loading scene: the loading scene replaces the current one at once,
// the target is built in steps across frames (so the loading scene keeps drawing), then it
// replaces the loading scene on its own or when activation is asked for.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace engine {

class SceneLoader final : public Component {
 public:
  // The one loader of the world, created (and kept across scene loads) on first use.
  static SceneLoader& Get(World& world);

  // A new request replaces one in progress and drops every subscription.
  void LoadScene(const std::string& target, bool manualActivation, const std::string& loadingScene);
  // Whole percent 0..100 of the target's build; 100 once it is ready to be shown.
  int progress() const { return progress_; }
  // With manual activation: lets the waiting target replace the loading scene.
  void ActivateScene();
  // Called on each frame a manually activated load is ready and waiting.
  void SubscribeWaitingForActivation(std::function<void()> callback);
  bool isLoading() const { return phase_ != Phase::Idle; }
  const std::string& target() const { return target_; }

 protected:
  void Update() override;

 private:
  enum class Phase { Idle, ShowingLoadingScene, Building, Waiting };

  Phase phase_ = Phase::Idle;
  std::string target_;
  bool manual_ = false;
  bool activationRequested_ = false;
  uint64_t requestFrame_ = 0;
  int progress_ = 0;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace engine
