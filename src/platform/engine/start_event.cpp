/*
 * Calls its added listeners, in order, when the component starts.
 */
#include "platform/engine/start_event.h"

namespace engine {

void StartEvent::Start() {
  for (const auto& listener : listeners_) listener();
}

}  // namespace engine
