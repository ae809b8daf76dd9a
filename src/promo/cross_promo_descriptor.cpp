/*
 * Logs the version and the stored app count, which is not recounted from the items themselves.
 */
#include "promo/cross_promo_descriptor.h"

#include <string>

#include "platform/engine.h"

namespace game {

void CrossPromoDescriptor::Print() const {
  engine::Log::Info("SelfCrossPromo", "Version: " + std::to_string(Version) +
                                          ", AppsCount: " + std::to_string(AppsCount));
}

}  // namespace game
