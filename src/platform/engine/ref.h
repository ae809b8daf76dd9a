#pragma once
// Weak handles to engine objects: they read as empty once the target is destroyed.
#include <cassert>
#include <memory>
#include <type_traits>

namespace engine {

// Base of everything a Ref can point at; destruction marks it before memory goes away.
class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  bool IsDestroyed() const { return destroyed_; }

 protected:
  Object() = default;

 private:
  friend class World;
  friend class GameObject;
  bool destroyed_ = false;
  bool dying_ = false;  // its destruction callbacks are running
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT: implicit null like a pointer
  Ref(T* target) {        // NOLINT: implicit from a live object
    if (target != nullptr) {
      ptr_ = std::static_pointer_cast<T>(
          std::const_pointer_cast<Object>(static_cast<const Object*>(target)->shared_from_this()));
      raw_ = target;
    }
  }
  Ref(T& target) : Ref(&target) {}  // NOLINT
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.get()) {}  // NOLINT

  // Read many times a frame: asking whether the target is gone costs no reference count.
  T* get() const {
    if (raw_ == nullptr || ptr_.expired()) return nullptr;
    return static_cast<const Object*>(raw_)->IsDestroyed() ? nullptr : raw_;
  }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const {
    T* raw = get();
    assert(raw != nullptr && "dereferenced an empty Ref");
    return raw;
  }
  T& operator*() const { return *operator->(); }
  void reset() {
    ptr_.reset();
    raw_ = nullptr;
  }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

 private:
  std::weak_ptr<T> ptr_;
  T* raw_ = nullptr;  // only read while ptr_ says the target lives
};

// Checked cast between component handles; empty when the target is not a U.
template <class U, class T>
Ref<U> RefCast(const Ref<T>& r) {
  return Ref<U>(dynamic_cast<U*>(r.get()));
}

}  // namespace engine
