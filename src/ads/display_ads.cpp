#include "ads/display_ads.h"

#include "platform/engine/log.h"

namespace game {

void DisplayAds::RequestBanner() {
  engine::Log::Info("DisplayAds", "RequestBanner");
}
void DisplayAds::HideBanner() {
  engine::Log::Info("DisplayAds", "HideBanner");
}
void DisplayAds::DestroyBanner() {
  engine::Log::Info("DisplayAds", "DestroyBanner");
}

}  // namespace game
