#include "platform/engine/game_object.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace engine {

Vec3 Transform::position() const {
  const GameObject* parent = owner_.parent();
  if (parent == nullptr) return localPosition;
  return parent->transform().TransformPoint(localPosition);
}

Vec3 Transform::TransformPoint(const Vec3& local) const {
  // Level by level instead of through matrices: a position is read for every collider on
  // every physics step.
  const Vec3 p = localPosition + localRotation * (localScale * local);
  const GameObject* parent = owner_.parent();
  return parent == nullptr ? p : parent->transform().TransformPoint(p);
}

void Transform::SetPosition(const Vec3& world) {
  const GameObject* parent = owner_.parent();
  if (parent == nullptr) {
    localPosition = world;
    return;
  }
  localPosition = Vec3(glm::inverse(parent->transform().localToWorld()) * glm::vec4(world, 1.0f));
}

Quat Transform::rotation() const {
  const GameObject* parent = owner_.parent();
  if (parent == nullptr) return localRotation;
  return parent->transform().rotation() * localRotation;
}

void Transform::SetRotation(const Quat& world) {
  const GameObject* parent = owner_.parent();
  if (parent == nullptr) {
    localRotation = world;
    return;
  }
  localRotation = glm::inverse(parent->transform().rotation()) * world;
}

Mat4 Transform::localToWorld() const {
  Mat4 local = glm::translate(Mat4(1.0f), localPosition) * glm::mat4_cast(localRotation) *
               glm::scale(Mat4(1.0f), localScale);
  const GameObject* parent = owner_.parent();
  return parent == nullptr ? local : parent->transform().localToWorld() * local;
}

GameObject::GameObject(World& world, std::string name) : world_(world), name_(std::move(name)) {}

GameObject::~GameObject() = default;

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active || IsDestroyed()) return;
  activeSelf_ = active;
  world_.OnActiveChanged(*this);
}

GameObject* GameObject::GetChild(int i) const {
  if (i < 0 || i >= childCount()) {
    Log::Error("GameObject", name_ + ": no child " + std::to_string(i));
    return nullptr;
  }
  return children_[static_cast<size_t>(i)];
}

void GameObject::SetParent(GameObject* parent) {
  if (parent == parent_ || parent == this || IsDestroyed()) return;
  for (auto* p = parent; p != nullptr; p = p->parent_) {
    if (p == this) {
      Log::Error("GameObject", name_ + ": cannot be parented under its own descendant");
      return;
    }
  }
  if (parent_ != nullptr) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_ != nullptr) parent_->children_.push_back(this);
  world_.OnActiveChanged(*this);
}

GameObject* GameObject::Find(std::string_view path) const {
  const GameObject* node = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    auto part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (auto* child : node->children_) {
      if (child->name_ == part) {
        next = child;
        break;
      }
    }
    if (next == nullptr) return nullptr;
    node = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return const_cast<GameObject*>(node);
}

void GameObject::Attach(std::shared_ptr<Component> component) {
  component->owner_ = this;
  components_.push_back(component);
  world_.OnAttached(*this, *component);
}

}  // namespace engine
