/*
 * Writes one app entry to the info log as a single line, each text cut by its own Printable limit.
 */
#include "promo/app_item.h"

#include "platform/engine.h"

namespace game {

void AppItem::Print() const {
  engine::Log::Info("SelfCrossPromo", "Title: " + engine::Printable(AppTitle, 100) +
                                          ", icon url: " + engine::Printable(IconUrl, 200) +
                                          ", id: " + engine::Printable(Id, 100));
}

}  // namespace game
