#pragma once
// Scene objects: a name, a tag, an active flag, children, a transform and components.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/engine/component.h"
#include "platform/math.h"

namespace engine {

class GameObject;
class Transform;

// A transform's local position, rotation or scale: reads as the glm value it holds, and
// assigning it (whole, or with += and the like) tells the transform, which keeps its world
// pose until something changes. Assign whole values: `localPosition.x = 1` is not seen.
template <class T>
class LocalValue : public T {
 public:
  LocalValue(Transform& owner, const T& value) : T(value), owner_(&owner) {}
  LocalValue(const LocalValue&) = delete;

  LocalValue& operator=(const T& value) {
    T::operator=(value);
    return Changed();
  }
  LocalValue& operator=(const LocalValue& other) { return *this = static_cast<const T&>(other); }
  template <class U>
  LocalValue& operator+=(const U& v) {
    T::operator+=(v);
    return Changed();
  }
  template <class U>
  LocalValue& operator-=(const U& v) {
    T::operator-=(v);
    return Changed();
  }
  template <class U>
  LocalValue& operator*=(const U& v) {
    T::operator*=(v);
    return Changed();
  }
  template <class U>
  LocalValue& operator/=(const U& v) {
    T::operator/=(v);
    return Changed();
  }

 private:
  friend class Transform;
  // Takes the value without telling the owner, which then says once that both changed.
  void Take(const T& value) { T::operator=(value); }
  LocalValue& Changed();
  Transform* owner_;
};

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  LocalValue<Vec3> localPosition{*this, Vec3(0.0f)};
  LocalValue<Quat> localRotation{*this, Quat(1.0f, 0.0f, 0.0f, 0.0f)};
  LocalValue<Vec3> localScale{*this, Vec3(1.0f)};

  // World values are worked out on first read after a change here or above, then kept.
  Vec3 position() const;
  void SetPosition(const Vec3& world);
  Quat rotation() const;
  void SetRotation(const Quat& world);
  // Both at once, the same as SetPosition then SetRotation, with one change for what is below.
  void SetPositionAndRotation(const Vec3& position, const Quat& rotation);
  Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
  Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
  Vec3 up() const { return rotation() * Vec3(0, 1, 0); }
  Mat4 localToWorld() const;
  // A point in this object's local space, in the world: the same as localToWorld() * p.
  Vec3 TransformPoint(const Vec3& local) const;

  GameObject& gameObject() const { return owner_; }

  // Whether a kept world value is waiting to be worked out again (for tests and tools).
  bool worldPoseDirty() const { return (cached_ & kAll) != kAll; }
  // This one and everything under it moved: kept values go, and watched objects are queued
  // for the world's systems. Assignments call it; so does reparenting.
  void MarkChanged();

 private:
  friend class GameObject;
  static constexpr uint8_t kPosition = 1, kRotation = 2, kMatrix = 4, kAll = 7, kInverse = 8;
  // The inverse of localToWorld(), kept like the rest: children placed in the world under one
  // parent (a street of traffic) share it.
  const Mat4& worldToLocal() const;

  void Touch() const;  // this and its ancestors hold values worked out since their last change

  GameObject& owner_;
  mutable Vec3 position_{0.0f};
  mutable Quat rotation_{1.0f, 0.0f, 0.0f, 0.0f};
  mutable Mat4 matrix_{1.0f};
  mutable Mat4 inverse_{1.0f};
  mutable uint8_t cached_ = 0;
  // Something here or below has worked out a world value since this one last changed. While
  // it is false nothing below holds a kept value, so a change need not walk down.
  mutable bool touched_ = false;
};

template <class T>
LocalValue<T>& LocalValue<T>::Changed() {
  owner_->MarkChanged();
  return *this;
}

// A component as a T, or null: dynamic_cast, except that a final T is told by its exact type,
// which costs a fraction of walking the class tree and is asked many times a frame.
template <class T>
T* ComponentAs(Component* c) {
  if constexpr (std::is_final_v<T>) {
    return typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
  } else {
    return dynamic_cast<T*>(c);
  }
}

class GameObject final : public Object {
 public:
  GameObject(World& world, std::string name);
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag);
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  GameObject* parent() const { return parent_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  // Null (with an error-log line) when i is out of range.
  GameObject* GetChild(int i) const;
  const std::vector<GameObject*>& children() const { return children_; }
  // Keeps the local transform. Null makes it a root.
  void SetParent(GameObject* parent);
  // A descendant by name path ("Panel/Label"), active or not.
  GameObject* Find(std::string_view path) const;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  World& world() const { return world_; }

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    auto c = std::make_shared<T>(std::forward<Args>(args)...);
    T& ref = *c;
    Attach(std::move(c));
    return ref;
  }
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_) {
      if (c && !c->IsDestroyed()) {
        if (auto* t = ComponentAs<T>(c.get())) return t;
      }
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
      if (c && !c->IsDestroyed()) {
        if (auto* t = ComponentAs<T>(c.get())) out.push_back(t);
      }
    }
    return out;
  }
  // This object and its descendants, depth first; inactive ones only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto* child : children_) {
      if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive);
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const GameObject* o = this; o != nullptr; o = o->parent_) {
      if (auto* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
  }

  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }
  // Goes up whenever a component is added to this object or destroyed on it.
  uint64_t componentsVersion() const { return componentsVersion_; }

 private:
  friend class World;
  friend class Component;
  friend class Transform;
  friend class PhysicsEvents;

  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto* t : GetComponents<T>()) out.push_back(t);
    for (auto* child : children_) child->CollectInChildren(out, includeInactive);
  }
  void Attach(std::shared_ptr<Component> component);
  // `component` takes the `hooks` it had left again.
  void ComponentResumed(const Component& component, uint8_t hooks);

  World& world_;
  std::string name_;
  std::string tag_ = "Untagged";
  Transform transform_{*this};
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::shared_ptr<Component>> components_;  // null slots until compaction
  // Beside each component, per-frame hooks it is known to leave (a copy of its marks that may
  // lag behind a hook just left, never behind one resumed): a pass steps over those without
  // reaching into the component.
  std::vector<uint8_t> componentIdle_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool pendingAwake_ = false;  // built in a scene build whose awake pass has not reached it
  bool staged_ = false;        // built by a background scene build, not yet activated
  bool persistent_ = false;    // survives scene loads
  bool compact_ = false;
  size_t index_ = 0;    // position in the world's object list
  uint64_t order_ = 0;  // when it joined that list: the order tag look-ups answer in
  int watchers_ = 0;    // world systems that want to hear when it moves
  uint8_t idle_ = 0;    // per-frame hooks none of its components override
  uint8_t quiet_ = 0;   // contact hooks none of its components override
  bool movedQueued_ = false;
  uint64_t componentsVersion_ = 1;
};

// What GetComponent<T> answers for one object, asked again only once that object's components
// have changed: for the components that look up a sibling every frame.
template <class T>
class SiblingComponent {
 public:
  T* Get(const GameObject& object) {
    if (seen_ != object.componentsVersion() || object_ != &object) {
      found_ = object.GetComponent<T>();
      seen_ = object.componentsVersion();
      object_ = &object;
    }
    return found_;
  }

 private:
  const GameObject* object_ = nullptr;
  uint64_t seen_ = 0;
  T* found_ = nullptr;  // never read once the version has moved on
};

}  // namespace engine
