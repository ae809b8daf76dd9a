#pragma once
// Small helpers the gameplay components share for scene references that may be missing.
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

inline void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
  if (auto* o = object.get()) o->SetActive(active);
}

inline void SetActive(engine::GameObject* object, bool active) {
  if (object != nullptr) object->SetActive(active);
}

// Child `index` of `parent`, or null when either is missing.
inline engine::GameObject* Child(engine::GameObject* parent, int index) {
  return parent != nullptr ? parent->GetChild(index) : nullptr;
}

// The label of a dialog: the first child of its first child.
inline engine::Text* DialogLabel(const engine::Ref<engine::GameObject>& dialog) {
  auto* label = Child(Child(dialog.get(), 0), 0);
  return label != nullptr ? label->GetComponent<engine::Text>() : nullptr;
}

// A uniformly drawn entry of a non-empty list, from the shared generator.
template <class List>
const auto& DrawFrom(const List& list) {
  return list[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(list.size())))];
}

}  // namespace game
