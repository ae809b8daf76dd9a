#pragma once
// The advert test screens' button handlers, as input scripts and scene buttons call them.
#include "platform/engine.h"

namespace game {

void RegisterAdsHandlers(engine::HandlerRegistry& handlers);

}  // namespace game
