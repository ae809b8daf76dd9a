/*
 * Checks how activating the ad configuration object turns the remote and local settings into the
 * static values the ad code reads. Settings go in before Create, because that activation reads
 * them at once, before a frame has run. The results are statics that outlive their objects, so the
 * fixture resets them around each test.
 */
#include "ads/ads_ids.h"

#include <gtest/gtest.h>

#include <string>

#include "ads/ads_fixture.h"

namespace {

using game::AdsIds;

class AdsIdsTest : public ads_testing::AdsFixture {
 protected:
  // What the ad server's settings.json said at the last fetch.
  void RemoteSays(const std::string& json) {
    world.remoteSettings().Open({}, 4096);
    engine::WebResult result;
    result.status = 200;
    result.body = json;
    // A fatal failure here ends this helper but not the test that called it.
    ASSERT_TRUE(world.remoteSettings().Take(result, "http://127.0.0.1/settings.json"));
  }
  std::string Priorities() {
    std::string out;
    for (int p : {AdsIds::AdPriority0, AdsIds::AdPriority1, AdsIds::AdPriority2,
                  AdsIds::AdPriority3, AdsIds::AdPriority4}) {
      out += std::to_string(p) + " ";
    }
    return out + (AdsIds::CB_Promotion ? "promotion" : "no promotion");
  }
  void Create() { scenes::BuildAdsManager(world).SetActive(true); }
};

TEST_F(AdsIdsTest, OnlineTheRemoteValuesAreTakenAndMissingKeysReadAsTheirDefaults) {
  RemoteSays(R"({"AdPriority0": 2, "AdPriority2": 7, "AdPriority4": 9, "CB_promotion": true})");
  Create();
  // Keys 1 and 3 are absent from the JSON and read as their own index.
  EXPECT_EQ(Priorities(), "2 1 7 3 9 promotion");
}

TEST_F(AdsIdsTest, OfflineAtCreationThePrioritiesGoBackToTheirOrder) {
  RemoteSays(R"({"AdPriority0": 5, "AdPriority1": 7, "AdPriority3": 0, "CB_promotion": true})");
  Create();
  // The stored 0 for priority 3 is taken as a value, not as a missing key.
  ASSERT_EQ(Priorities(), "5 7 2 0 4 promotion");

  // The remote values are still stored, so the reset below comes from being offline.
  world.app().reachableOverride = false;
  Create();
  EXPECT_EQ(Priorities(), "0 1 2 3 4 no promotion");
}

TEST_F(AdsIdsTest, HandsTheIdentifiersAndLayoutOnAndStartsTheVideoNetwork) {
  world.settings().Set("ad_app_id", "house-app");
  world.settings().Set("display_banner_id", "strip");
  world.settings().Set("display_interstitial_id", "full");
  world.settings().Set("video_ads_id", "house-videos");
  world.settings().Set("banner_position", "TopRight");
  world.settings().Set("banner_size", "Leaderboard");
  Create();
  EXPECT_EQ(game::DisplayAds::appId, "house-app");
  EXPECT_EQ(game::DisplayAds::bannerID, "strip");
  EXPECT_EQ(game::DisplayAds::interstitialID, "full");
  EXPECT_EQ(game::DisplayAds::bannerPosition, game::BannerPosition::TopRight);
  EXPECT_EQ(game::DisplayAds::bannerSize, game::BannerSize::Leaderboard);
  EXPECT_EQ(video->calls(), (std::vector<std::string>{"Initialize house-videos"}));

  Frames(1);
  game::DisplayAds::RequestBanner();
  EXPECT_EQ(display->calls().front(), "Initialize house-app");
  // RequestBanner ends with a Load call, so the creation is the last call but one.
  EXPECT_EQ(display->calls()[display->calls().size() - 2],
            "CreateBanner strip Leaderboard TopRight");
}

TEST_F(AdsIdsTest, ABannerLayoutNamedWronglyIsLoggedAndKeepsTheLastStartsLayout) {
  world.settings().Set("banner_position", "BottomLeft");
  Create();
  Frames(1);
  // Destroying the object ends the started state, but the layout it worked out lasts, so the next
  // start can fall back on BottomLeft.
  world.DestroyImmediate(*world.Find("DisplayAds"));
  ASSERT_FALSE(game::DisplayAds::started());

  world.settings().Set("banner_position", "Up");
  Create();
  EXPECT_TRUE(log.Contains(engine::Severity::Error, "banner_position 'Up' names no banner layout"));
  Frames(1);
  game::DisplayAds::RequestBanner();
  EXPECT_EQ(display->calls()[display->calls().size() - 2],
            "CreateBanner curbside-banner Banner BottomLeft");
}

}  // namespace
