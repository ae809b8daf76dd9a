/*
 * Keeps the scene tree and each object's pose in the world. World values are worked out from the
 * parents on first read and kept, with a bit in cached_ for each kind; a change drops them for the
 * object and what is below it. Reading marks touched_ up the tree, which lets a change skip
 * branches that hold nothing. Changes to tag, activity, parent or components are stored here first
 * and then reported to the world.
 */
#include "platform/engine/game_object.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace engine {

// Stops at the first marked object, because everything above a marked one is marked too.
// MarkChanged relies on this when it skips an unmarked branch.
void Transform::Touch() const {
  for (const GameObject* o = &owner_; o != nullptr && !o->transform_.touched_; o = o->parent()) {
    o->transform_.touched_ = true;
  }
}

void Transform::MarkChanged() {
  // Depth first over what holds kept values; an untouched object has nothing kept below it,
  // and a watched one there was queued when it last changed.
  GameObject* stack[64];
  size_t depth = 0;
  std::vector<GameObject*> more;
  // Tells whether to go further down. The watcher test comes before the touched_ test, so a
  // watched object is queued even if it holds no kept value.
  auto visit = [&](GameObject& o) {
    Transform& t = o.transform_;
    if (o.watchers_ > 0 && !o.movedQueued_) o.world().OnMoved(o);
    if (!t.touched_) return false;
    t.touched_ = false;
    t.cached_ = 0;
    return true;
  };
  if (!visit(owner_)) return;
  stack[depth++] = &owner_;
  while (depth > 0 || !more.empty()) {
    GameObject* o;
    if (!more.empty()) {
      o = more.back();
      more.pop_back();
    } else {
      o = stack[--depth];
    }
    for (GameObject* child : o->children_) {
      if (!visit(*child)) continue;
      // The vector only takes what the fixed stack cannot hold: of 70 touched children of one
      // object, 64 go on the stack and 6 into the vector, which is emptied first.
      if (depth < std::size(stack)) {
        stack[depth++] = child;
      } else {
        more.push_back(child);
      }
    }
  }
}

// For a child at local (1, 0, 0) under an unrotated root at (10, 0, 0) with scale 2, the parent's
// TransformPoint gives 10 + 2 * 1, so (12, 0, 0).
Vec3 Transform::position() const {
  if ((cached_ & kPosition) == 0) {
    const GameObject* parent = owner_.parent();
    position_ =
        parent == nullptr ? Vec3(localPosition) : parent->transform().TransformPoint(localPosition);
    cached_ |= kPosition;
    Touch();
  }
  return position_;
}

Vec3 Transform::TransformPoint(const Vec3& local) const {
  // Level by level instead of through matrices, as position() has always been worked out.
  const Vec3 p = localPosition + localRotation * (localScale * local);
  const GameObject* parent = owner_.parent();
  return parent == nullptr ? p : parent->transform().TransformPoint(p);
}

// Takes the world point back through the parent's matrix: 12 under a parent at 10 with scale 2 is
// stored as 1. Assigning localPosition marks the change, so there is no call for it here. The
// parent's matrix must have an inverse, so no axis of its scale may be zero.
void Transform::SetPosition(const Vec3& world) {
  const GameObject* parent = owner_.parent();
  if (parent == nullptr) {
    localPosition = world;
    return;
  }
  localPosition = Vec3(parent->transform().worldToLocal() * glm::vec4(world, 1.0f));
}

const Mat4& Transform::worldToLocal() const {
  if ((cached_ & kInverse) == 0) {
    inverse_ = glm::inverse(localToWorld());
    cached_ |= kInverse;
    Touch();
  }
  return inverse_;
}

Quat Transform::rotation() const {
  if ((cached_ & kRotation) == 0) {
    const GameObject* parent = owner_.parent();
    rotation_ =
        parent == nullptr ? Quat(localRotation) : parent->transform().rotation() * localRotation;
    cached_ |= kRotation;
    Touch();
  }
  return rotation_;
}

void Transform::SetRotation(const Quat& world) {
  const GameObject* parent = owner_.parent();
  if (parent == nullptr) {
    localRotation = world;
    return;
  }
  // Undoes the parent's rotation on the left, the side on which rotation() applies it.
  localRotation = glm::inverse(parent->transform().rotation()) * world;
}

void Transform::SetPositionAndRotation(const Vec3& position, const Quat& rotation) {
  const GameObject* parent = owner_.parent();
  if (parent == nullptr) {
    localPosition.Take(position);
    localRotation.Take(rotation);
  } else {
    const Transform& above = parent->transform();
    localPosition.Take(Vec3(above.worldToLocal() * glm::vec4(position, 1.0f)));
    localRotation.Take(glm::inverse(above.rotation()) * rotation);
  }
  // Take tells nobody, so without this call the old world values would go on being read here and
  // below.
  MarkChanged();
}

Mat4 Transform::localToWorld() const {
  if ((cached_ & kMatrix) == 0) {
    const Mat4 local = glm::translate(Mat4(1.0f), Vec3(localPosition)) *
                       glm::mat4_cast(Quat(localRotation)) *
                       glm::scale(Mat4(1.0f), Vec3(localScale));
    const GameObject* parent = owner_.parent();
    matrix_ = parent == nullptr ? local : parent->transform().localToWorld() * local;
    cached_ |= kMatrix;
    Touch();
  }
  return matrix_;
}

GameObject::GameObject(World& world, std::string name) : world_(world), name_(std::move(name)) {}

GameObject::~GameObject() = default;

void GameObject::SetTag(std::string tag) {
  if (tag == tag_) return;
  // The world gets the old tag as well, as tag_ already holds the new one.
  std::string old = std::exchange(tag_, std::move(tag));
  world_.OnTagChanged(*this, old);
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active || IsDestroyed()) return;
  // Sets only the object's own flag; activeInHierarchy_ is left to the world.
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

// The same parent, the object itself or a destroyed object changes nothing. Climbing from the new
// parent catches loops: with A above B above C, putting A under C meets A on the way up and is
// refused.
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
  // The local pose stays while the parent differs, so the kept world values no longer hold.
  transform_.MarkChanged();
  world_.OnHierarchyChanged();
  world_.OnActiveChanged(*this);
}

// An empty path gives this object. Each step takes the first child of that name and never goes
// back: if two children are called Panel and only the second has a Label, "Panel/Label" gives
// null.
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

void GameObject::ComponentResumed(const Component& component, uint8_t hooks) {
  for (size_t i = 0; i < components_.size(); ++i) {
    if (components_[i].get() == &component) {
      componentIdle_[i] = static_cast<uint8_t>(componentIdle_[i] & ~hooks);
      return;
    }
  }
}

// The owner is set before the world hears of the component. The object's hook marks are cleared
// because the newcomer may use a hook the others leave, and the new version makes SiblingComponent
// look again. Both lists grow together, as they share their indices.
void GameObject::Attach(std::shared_ptr<Component> component) {
  component->owner_ = this;
  idle_ = 0;
  quiet_ = 0;
  ++componentsVersion_;
  components_.push_back(component);
  componentIdle_.push_back(0);
  world_.OnAttached(*this, *component);
}

}  // namespace engine
