/*
 * Destroys its own game object 0.3 unscaled seconds after being enabled, from a sequence that
 * OnEnable starts.
 */
#include "ads/destroy_ads_load_pannel.h"

namespace game {

void DestroyAdsLoadPannel::OnEnable() {
  StartSequence("DelayDestroy", DelayDestroy());
}

engine::Sequence DestroyAdsLoadPannel::DelayDestroy() {
  co_await engine::WaitUnscaled(kDelay);
  world().Destroy(gameObject());
}

}  // namespace game
