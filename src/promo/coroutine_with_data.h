#pragma once
// Runs a sequence on a component so that another sequence can wait for it and then read the
// last value it produced.
#include <optional>
#include <string>

#include "platform/engine.h"

namespace game {

template <class T>
class CoroutineWithData {
 public:
  // Starts `target` on `owner` at once, as a sequence named `name`.
  CoroutineWithData(engine::Component& owner, engine::Sequence target, std::string name)
      : target_(owner.StartSequence(name, std::move(target))) {
    coroutine_ = owner.StartSequence(name + ".wait", Follow());
  }
  CoroutineWithData(const CoroutineWithData&) = delete;
  CoroutineWithData& operator=(const CoroutineWithData&) = delete;

  // Waiting on it waits for the target to end.
  const engine::SequenceHandle& coroutine() const { return coroutine_; }
  // The last value the target produced, once it has ended; none when it produced none.
  const std::optional<T>& result() const { return result_; }

 private:
  engine::Sequence Follow() {
    co_await target_;
    // Read in the pass the target ended in, while the scheduler still holds its record.
    result_ = target_.Latest<T>();
  }

  engine::SequenceHandle target_;
  engine::SequenceHandle coroutine_;
  std::optional<T> result_;
};

}  // namespace game
