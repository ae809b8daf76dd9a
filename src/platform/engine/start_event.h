#pragma once
// Calls that scene content makes once, before its object's first frame, after every component
// built before it has started.
#include <functional>
#include <utility>
#include <vector>

#include "platform/engine/component.h"

namespace engine {

class StartEvent final : public Component {
 public:
  void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

 protected:
  void Start() override;

 private:
  std::vector<std::function<void()>> listeners_;
};

}  // namespace engine
