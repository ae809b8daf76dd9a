/*
 * Each time its panel is enabled, asks for an internet check, whose answer decides what is shown.
 * The answer comes through a callback and leads to the placement's own rule or, when it is
 * negative, straight to the display interstitial. The end-of-level rule walks a sequence in which
 * AdSequence, AdCallMnager and the two interstitial methods call one another, with count as the
 * shared step. The priorities and the placement counter are static in AdsIds, so all placements
 * share them.
 */
#include "ads/ads_caller.h"

#include <exception>
#include <string>

#include "ads/ads_ids.h"
#include "ads/check_internet_connectivity.h"
#include "ads/display_ads.h"

namespace game {
namespace {

constexpr const char* kLog = "AdsCaller";
// The step that means every network of the sequence has been tried.
constexpr int kLastStep = 3;

void Failed(const std::exception& e) {
  engine::Log::Error(kLog, e.what());
}

void FailedShowing(const char* placement, const std::exception& e) {
  engine::Log::Info(kLog, std::string("exception in ") + placement + ": " + e.what());
}

}  // namespace

void AdsCaller::OnEnable() {
  WaitToAdLoad();
}

void AdsCaller::WaitToAdLoad() {
  // With no network at all nothing is shown, not even an interstitial that has already loaded.
  if (!engine::NetworkReachable(world())) return;
  auto* check = CheckInternetConnectivity::_instance.get();
  if (check == nullptr) {
    engine::Log::Error(kLog, "no CheckInternetConnectivity in this scene: no advert");
    return;
  }
  check->CheckInternetConnection(
      [self = engine::Ref<AdsCaller>(this)](bool resp, const engine::Ping& ping) {
        if (auto* caller = self.get()) caller->InternetResponce(resp, ping);
      });
}

void AdsCaller::InternetResponce(bool resp, const engine::Ping& /*ping*/) {
  if (resp) {
    AdsCall();
  } else {
    DisplayInterstitial();
  }
}

void AdsCaller::AdsCall() {
  switch (adLocation) {
    case AdLocation::MainMenu:
      // The counter is shared: a selection or end-of-level placement that ran earlier has already
      // raised it, and then even the first main menu tries an advert.
      if (AdsIds::adsCount >= 1) {
        ShowMainMenuAd();
      } else {
        // The first arrival of the process is left alone.
        AdsIds::adsCount = 1;
      }
      break;
    case AdLocation::Selection:
      ++AdsIds::adsCount;
      ShowSelectionAd();
      break;
    case AdLocation::Pause:
      ShowPauseAd();
      break;
    case AdLocation::GameEnd:
      world().prefs().SetInt("AdsShow", 1);
      AdSequence();
      ++AdsIds::adsCount;
      break;
  }
}

void AdsCaller::ShowMainMenuAd() {
  try {
    if (DisplayAds::IsInterstitialReady()) DisplayAds::ShowInterstitial();
  } catch (const std::exception& e) {
    FailedShowing("ShowMainMenuAd", e);
  }
}

void AdsCaller::ShowSelectionAd() {
  try {
    if (DisplayAds::IsInterstitialReady()) DisplayAds::ShowInterstitial();
  } catch (const std::exception& e) {
    FailedShowing("ShowSelectionAd", e);
  }
}

void AdsCaller::ShowPauseAd() {
  try {
    // A video is preferred here and the display interstitial is the fallback; count plays no part.
    auto& videos = world().videoAds();
    if (videos.IsReady()) {
      videos.Show();
    } else if (DisplayAds::IsInterstitialReady()) {
      DisplayAds::ShowInterstitial();
    }
  } catch (const std::exception& e) {
    FailedShowing("ShowPauseAd", e);
  }
}

void AdsCaller::AdSequence() {
  try {
    switch (count) {
      case 0:
        AdCallMnager(AdsIds::AdPriority0);
        break;
      case 1:
        AdCallMnager(AdsIds::AdPriority1);
        break;
      case 2:
        AdCallMnager(AdsIds::AdPriority2);
        break;
      case 3:
        AdCallMnager(AdsIds::AdPriority3);
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    Failed(e);
  }
}

void AdsCaller::AdCallMnager(int adnum) {
  try {
    switch (adnum) {
      case 0:
      case 1:
      case 3:
        DisplayInterstitial();
        break;
      case 2:
        VideoInterstitial();
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    Failed(e);
  }
}

void AdsCaller::DisplayInterstitial() {
  try {
    if (DisplayAds::IsInterstitialReady()) {
      DisplayAds::ShowInterstitial();
      count = 0;
    } else if (count <= kLastStep) {
      // Raising count before calling AdSequence is what ends the recursion. With the default
      // priorities and nothing ready, steps 0 and 1 try the display network, 2 the video network
      // and 3 the display network again; count 4 then matches no case.
      ++count;
      AdSequence();
    }
  } catch (const std::exception& e) {
    Failed(e);
  }
}

void AdsCaller::VideoInterstitial() {
  try {
    auto& videos = world().videoAds();
    if (videos.IsReady()) {
      videos.Show();
      count = 0;
    } else if (count <= kLastStep) {
      ++count;
      AdSequence();
    }
  } catch (const std::exception& e) {
    Failed(e);
  }
}

}  // namespace game
