#pragma once
// Base of every behaviour attached to a game object.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/ref.h"
#include "platform/engine/sequence.h"

namespace engine {

class GameObject;
class Transform;
class World;
class Collider;
struct Collision;

class Component : public Object {
 public:
  ~Component() override;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  World& world() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, awake, and its object active in the hierarchy.
  bool isActiveAndEnabled() const { return live_; }

  // Runs synchronously to the first wait. Stopped by handle or name, when the object leaves
  // the active hierarchy, or when this component is destroyed; disabling does not stop it.
  SequenceHandle StartSequence(std::string name, Sequence sequence);
  void StopSequence(std::string_view name);
  void StopSequence(const SequenceHandle& handle) { handle.Stop(); }
  void StopAllSequences();
  bool IsRunning(std::string_view name) const;

  // Calls fn after `seconds` of scaled time, as a sequence of that name.
  SequenceHandle Invoke(std::string name, std::function<void()> fn, double seconds);
  void CancelInvoke(std::string_view name) { StopSequence(name); }

 protected:
  Component() = default;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // Left as they are, these tell the world not to call them again for this component.
  virtual void Update() { idle_ |= kIdleUpdate; }
  // An Update with nothing to do for a while may stop being called until it resumes.
  void PauseUpdate() { idle_ |= kIdleUpdate; }
  void ResumeUpdate();
  virtual void FixedUpdate() { idle_ |= kIdleFixedUpdate; }
  virtual void LateUpdate() { idle_ |= kIdleLateUpdate; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Likewise, left as they are these tell physics that this component does not listen.
  virtual void OnTriggerEnter(Collider&) { quiet_ |= kQuietTriggerEnter; }
  virtual void OnTriggerStay(Collider&) { quiet_ |= kQuietTriggerStay; }
  virtual void OnTriggerExit(Collider&) { quiet_ |= kQuietTriggerExit; }
  virtual void OnCollisionEnter(const Collision&) { quiet_ |= kQuietCollisionEnter; }
  virtual void OnCollisionStay(const Collision&) { quiet_ |= kQuietCollisionStay; }
  virtual void OnCollisionExit(const Collision&) { quiet_ |= kQuietCollisionExit; }
  virtual void OnApplicationPause(bool /*paused*/) {}

 private:
  friend class World;
  friend class GameObject;
  friend class SequenceScheduler;
  friend class PhysicsEvents;

  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool live_ = false;
  bool startQueued_ = false;
  static constexpr uint8_t kIdleUpdate = 1, kIdleFixedUpdate = 2, kIdleLateUpdate = 4;
  uint8_t idle_ = 0;  // the per-frame hooks it does not override
  static constexpr uint8_t kQuietTriggerEnter = 1, kQuietTriggerStay = 2, kQuietTriggerExit = 4,
                           kQuietCollisionEnter = 8, kQuietCollisionStay = 16,
                           kQuietCollisionExit = 32;
  uint8_t quiet_ = 0;  // the contact hooks it does not override
  std::vector<SequenceState*> sequences_;
};

}  // namespace engine
