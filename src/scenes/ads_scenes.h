#pragma once
// The advertising pieces the scenes carry, filled from the settings, and the two advert test
// scenes.
#include <optional>
#include <string_view>

#include "ads/ad_location.h"
#include "ads/display_ads.h"
#include "platform/engine.h"

namespace game {
class AdsCaller;
class CheckInternetConnectivity;
}  // namespace game

namespace scenes {

// AdsIds and DisplayAds under one object, for the start-up scene. It is built inactive:
// adverts start when it is activated, once the player has accepted the privacy policy.
engine::GameObject& BuildAdsManager(engine::World& world);
// The scene's internet check, aimed and timed by the settings.
game::CheckInternetConnectivity& BuildInternetCheck(engine::World& world);
// Makes showing `panel` run the placement.
game::AdsCaller& AddAdsCaller(engine::GameObject& panel, game::AdLocation location);
// An overlay over `screen` that takes its clicks while an advert loads, then goes by itself.
// Only a game with an ad server has one.
void AddAdsLoadPannel(engine::World& world, engine::GameObject& screen);

// The banner layout the settings give; a name that is none of the members logs an error and
// reads as a value out of range, which leaves the network's layout as it was.
game::BannerPosition BannerPositionSetting(engine::World& world);
game::BannerSize BannerSizeSetting(engine::World& world);
// How much of the top of the gameplay screen the banner may cover, in canvas units: none
// without an ad server or with the banner anywhere but the top.
float BannerRoom(engine::World& world);

void BuildAdsTest(engine::World& world);
void BuildGamePlayTest(engine::World& world);

}  // namespace scenes
