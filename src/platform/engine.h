#pragma once
// The engine as game code sees it: objects, components, sequences, time, scenes, random, log.
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handlers.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/ref.h"
#include "platform/engine/scene.h"
#include "platform/engine/sequence.h"
#include "platform/engine/start_event.h"
#include "platform/engine/world.h"
