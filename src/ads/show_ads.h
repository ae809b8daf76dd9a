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
  // Each time the screen shows, puts up each prompt once its video is ready, so a game with
  // no advert to play offers none.
  bool offerWhenReady = false;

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

  // Plays the rewarded video when it is ready, for any screen that offers one; its outcome is
  // logged under `logComponent` and paid as ReportRewardedOutcome says.
  static void PlayRewardedVideo(engine::World& world, const char* logComponent);
  // How a rewarded video's outcome is logged and paid. The video may end after its screen is
  // gone; the reward is paid all the same.
  static void ReportRewardedOutcome(engine::World& world, engine::ShowResult result,
                                    const char* logComponent);

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  void HidePrompts();

  bool offeredSimple_ = false;
  bool offeredRewarded_ = false;
};

}  // namespace game
