#pragma once
// A headless world with the scripted ad networks, the advert configuration started as the
// start-up scene starts it, and an internet check whose pings the test answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ads/ads_caller.h"
#include "ads/ads_ids.h"
#include "ads/check_internet_connectivity.h"
#include "ads/display_ads.h"
#include "platform/ads/scripted_ads.h"
#include "platform/engine.h"
#include "platform/net/ping_client.h"
#include "scenes/ads_scenes.h"
#include "support/frames.h"

namespace ads_testing {

// A ping the test decides: answered in `milliseconds` (negative: no answer) once finished.
inline engine::Ping ScriptedPing(std::shared_ptr<engine::detail::PingState>& state) {
  state = std::make_shared<engine::detail::PingState>();
  return engine::Ping(state);
}

inline void Finish(engine::detail::PingState& state, int milliseconds) {
  state.done = true;
  state.milliseconds = milliseconds;
}

// The advert configuration as a fresh process has it.
inline void ResetAdStatics() {
  using game::AdsIds;
  AdsIds::CB_Promotion = false;
  AdsIds::adsCount = 0;
  AdsIds::AdPriority0 = 0;
  AdsIds::AdPriority1 = 1;
  AdsIds::AdPriority2 = 2;
  AdsIds::AdPriority3 = 3;
  AdsIds::AdPriority4 = 4;
  using game::DisplayAds;
  DisplayAds::bannerID.reset();
  DisplayAds::interstitialID.reset();
  DisplayAds::appId.reset();
  DisplayAds::bannerSize = game::BannerSize::Banner;
  DisplayAds::bannerPosition = game::BannerPosition::Bottom;
}

class AdsFixture : public ::testing::Test {
 protected:
  static constexpr const char* kBanner = "curbside-banner";
  static constexpr const char* kInterstitial = "curbside-interstitial";

  AdsFixture() {
    auto d = std::make_unique<engine::ScriptedDisplayAds>();
    auto v = std::make_unique<engine::ScriptedVideoAds>();
    display = d.get();
    video = v.get();
    world.SetDisplayAds(std::move(d));
    world.SetVideoAds(std::move(v));
    world.app().reachableOverride = true;
    ResetAdStatics();
  }
  ~AdsFixture() override { ResetAdStatics(); }

  // AdsIds and DisplayAds as the start-up scene has them, through their first frame.
  void StartAds() {
    scenes::BuildAdsManager(world).SetActive(true);
    Frames(1);
    ASSERT_TRUE(game::DisplayAds::started());
  }

  // The scene's internet check; each ping it sends is one the test finishes.
  game::CheckInternetConnectivity& Check() {
    if (check_ == nullptr) {
      check_ = &scenes::BuildInternetCheck(world);
      check_->pingTarget = "127.0.0.1";
      check_->sendPing = [this](engine::World&, std::string_view) {
        pings.emplace_back();
        return ScriptedPing(pings.back());
      };
    }
    return *check_;
  }
  // Every ping from now on comes back at once in `milliseconds` (negative: no answer).
  void PingsAnswerIn(int milliseconds) {
    Check().sendPing = [this, milliseconds](engine::World&, std::string_view) {
      pings.emplace_back();
      auto ping = ScriptedPing(pings.back());
      Finish(*pings.back(), milliseconds);
      return ping;
    };
  }

  // A hidden panel carrying a placement; Show runs it.
  engine::GameObject& Placement(game::AdLocation location, const std::string& name = "Panel") {
    Check();
    auto& panel = world.CreateObject(name);
    panel.SetActive(false);
    scenes::AddAdsCaller(panel, location);
    return panel;
  }
  game::AdsCaller& CallerOf(engine::GameObject& panel) {
    return *panel.GetComponent<game::AdsCaller>();
  }
  // Shows the panel and lets its check and placement run to the end.
  void Show(engine::GameObject& panel, int frames = 3) {
    panel.SetActive(true);
    Frames(frames);
  }

  // The newest interstitial, loaded now.
  void LoadInterstitial() {
    ASSERT_FALSE(display->interstitials().empty());
    display->interstitials().back()->CompleteLoad();
    Frames(1);
  }
  int Shows(std::string_view unit) const {
    return Count(display->calls(), "Show " + std::string(unit));
  }
  int VideoShows() const { return Count(video->calls(), "Show"); }
  static int Count(const std::vector<std::string>& calls, const std::string& call) {
    int n = 0;
    for (const auto& c : calls) n += c == call ? 1 : 0;
    return n;
  }

  void Frames(int n) { testing_support::StepFrames(world, n); }

  engine::LogCapture log{engine::LogCapture::Echo::Silence};
  engine::World world;
  engine::ScriptedDisplayAds* display = nullptr;
  engine::ScriptedVideoAds* video = nullptr;
  std::vector<std::shared_ptr<engine::detail::PingState>> pings;

 private:
  game::CheckInternetConnectivity* check_ = nullptr;
};

}  // namespace ads_testing
