#pragma once
// Registers the handlers of the start-up, menu and loader scenes for buttons and input scripts.
#include "platform/engine.h"

namespace game {

void RegisterMenuHandlers(engine::HandlerRegistry& handlers);

}  // namespace game
