/*
 * Fills the static advert settings in Awake, from the remote settings when the network is
 * reachable and from fixed values when it is not, then hands the scene's identifiers to the
 * display and video networks.
 */
#include "ads/ads_ids.h"

#include "platform/app.h"
#include "platform/remote_settings.h"

namespace game {

void AdsIds::Awake() {
  if (engine::NetworkReachable(world())) {
    const auto& remote = world().remoteSettings();
    AdPriority0 = remote.GetInt("AdPriority0", 0);
    AdPriority1 = remote.GetInt("AdPriority1", 1);
    AdPriority2 = remote.GetInt("AdPriority2", 2);
    AdPriority3 = remote.GetInt("AdPriority3", 3);
    AdPriority4 = remote.GetInt("AdPriority4", 4);
    CB_Promotion = remote.GetBool("CB_promotion", false);
  } else {
    // Offline the last fetch's values are not trusted: the sequence goes back to its order.
    AdPriority0 = 0;
    AdPriority1 = 1;
    AdPriority2 = 2;
    AdPriority3 = 3;
    AdPriority4 = 4;
    CB_Promotion = false;
  }
  // DisplayAds::Start reads the layout and identifiers and loads its first interstitial with them,
  // so they have to be set before it runs.
  DisplayAds::bannerPosition = bannerPosition;
  DisplayAds::bannerSize = bannerSize;
  world().videoAds().Initialize(videoAdsId);
  DisplayAds::bannerID = displayBannerId;
  DisplayAds::interstitialID = displayInterstitialId;
  DisplayAds::appId = adAppId;
}

}  // namespace game
