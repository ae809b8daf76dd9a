#pragma once
// Wrapper of the display ad network. Until the network client lands it shows nothing and
// logs each request.
namespace game {

class DisplayAds {
 public:
  static void RequestBanner();
  static void HideBanner();
  static void DestroyBanner();
};

}  // namespace game
