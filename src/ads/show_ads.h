#pragma once
// What a screen's advert buttons call: the display network's banner and interstitial, the
// video network's plain video and rewarded video, and the two prompts that go with the videos.
// A finished rewarded video pays through Data::RewardedAdWatched.
#include "platform/ads.h"
#include "platform/engine.h"

namespace game {

class ShowAds final : public engine::Component {
 public:
  // The video network's placement of the rewarded video; the plain video is the default one.
  static constexpr const char* kRewardedPlacement = "rewardedVideo";

  engine::Ref<engine::GameObject> simple;    // the plain video's prompt
  engine::Ref<engine::GameObject> rewarded;  // the rewarded video's prompt

  void RequestDisplayBanner();
  void ShowDisplayInterstitial();
  void HideDisplayBanner();
  void DestroyDisplayBanner();

  // Hides both prompts; with a plain video ready, shows the plain prompt and plays the video.
  void ShowVideo();
  // Hides both prompts, then as ShowRewardedAd.
  void ShowVideoRewardedAd();
  // Plays the rewarded video when it is ready; its outcome comes to HandleShowResult.
  void ShowRewardedAd();
  void HandleShowResult(engine::ShowResult result);

  void EnableRewarded();
  void EnableSimple();
  // Handlers of a video and a banner network this game does not use: they only hide the
  // prompts, or do nothing.
  void ShowAltVideo();
  void ShowAltRewarded();
  void DestroyAltBanner();

  // How a rewarded video's outcome is logged and paid. The video may end after its screen is
  // gone; the reward is paid all the same.
  static void ReportRewardedOutcome(engine::World& world, engine::ShowResult result);

 private:
  void HidePrompts();
};

}  // namespace game
