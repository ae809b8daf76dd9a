#pragma once
// An advert placement on a panel: each time the panel shows, the internet is checked and the
// placement's rule decides what to show. At the end of a level it runs the interstitial
// sequence, trying the networks the priorities name until one shows an advert.
#include "ads/ad_location.h"
#include "platform/app.h"
#include "platform/engine.h"

namespace game {

class AdsCaller final : public engine::Component {
 public:
  AdLocation adLocation = AdLocation::MainMenu;
  // The sequence's step: 0 to 3, or 4 once every step has found nothing.
  int count = 0;

  void DisplayInterstitial();
  void VideoInterstitial();
  void AdSequence();
  void AdCallMnager(int adnum);
  void ShowMainMenuAd();
  void ShowSelectionAd();
  void ShowPauseAd();

 protected:
  void OnEnable() override;

 private:
  void WaitToAdLoad();
  void InternetResponce(bool resp, const engine::Ping& ping);
  void AdsCall();
};

}  // namespace game
