#pragma once
// Ad networks for tests: the test decides when and how each advert loads, opens, closes or
// ends, and reads back every call the game made.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads.h"

namespace engine {

class ScriptedDisplayAds;

class ScriptedBanner : public BannerAd {
 public:
  ScriptedBanner(ScriptedDisplayAds& network, std::shared_ptr<AdEventQueue> queue,
                 std::string adUnitId, AdSize size, AdPosition position);

  bool loaded() const { return loaded_; }
  // On screen: loaded, shown (a loaded banner shows itself) and neither hidden nor destroyed.
  bool visible() const { return loaded_ && shown_ && !destroyed(); }
  bool loadPending() const { return loadPending_; }

  // Ends the pending load; does nothing when no load is pending.
  void CompleteLoad();
  void FailLoad(const std::string& message);
  // The player taps it: opening, then leaving the application.
  void Click();
  void CloseOverlay();

 protected:
  void DoLoad() override;
  void DoShow() override;
  void DoHide() override;
  void DoDestroy() override;

 private:
  ScriptedDisplayAds& network_;
  bool loadPending_ = false;
  bool loaded_ = false;
  bool shown_ = true;
};

class ScriptedInterstitial : public InterstitialAd {
 public:
  ScriptedInterstitial(ScriptedDisplayAds& network, std::shared_ptr<AdEventQueue> queue,
                       std::string adUnitId);

  bool loadPending() const { return loadPending_; }
  bool showing() const { return showing_; }

  void CompleteLoad();
  void FailLoad(const std::string& message);
  // While showing: the player taps through, or closes it.
  void Click();
  void Close();

 protected:
  void DoLoad() override;
  bool DoIsLoaded() const override { return loaded_; }
  void DoShow() override;
  void DoDestroy() override;

 private:
  ScriptedDisplayAds& network_;
  bool loadPending_ = false;
  bool loaded_ = false;
  bool showing_ = false;
};

class ScriptedDisplayAds : public DisplayAdNetwork {
 public:
  // What a load does by itself: wait for the test's command, or answer at once.
  enum class LoadAnswer { Wait, Load, Fail };

  void Initialize(const std::string& appId) override;
  std::shared_ptr<BannerAd> CreateBanner(const std::string& adUnitId, AdSize size,
                                         AdPosition position) override;
  std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) override;

  void SetLoadAnswer(LoadAnswer answer, std::string failure = "no fill") {
    loadAnswer_ = answer;
    failure_ = std::move(failure);
  }
  LoadAnswer loadAnswer() const { return loadAnswer_; }
  const std::string& failure() const { return failure_; }

  // Every call, in order: "Initialize APP", "CreateBanner UNIT SIZE POSITION",
  // "CreateInterstitial UNIT", then "Load UNIT", "Show UNIT", "Hide UNIT", "Destroy UNIT".
  const std::vector<std::string>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  void Record(std::string call) { calls_.push_back(std::move(call)); }

  const std::vector<std::shared_ptr<ScriptedBanner>>& banners() const { return banners_; }
  const std::vector<std::shared_ptr<ScriptedInterstitial>>& interstitials() const {
    return interstitials_;
  }
  // The newest banner that is neither destroyed nor hidden and has loaded, or null.
  ScriptedBanner* visibleBanner() const;

 private:
  LoadAnswer loadAnswer_ = LoadAnswer::Wait;
  std::string failure_ = "no fill";
  std::vector<std::string> calls_;
  std::vector<std::shared_ptr<ScriptedBanner>> banners_;
  std::vector<std::shared_ptr<ScriptedInterstitial>> interstitials_;
};

class ScriptedVideoAds : public VideoAdNetwork {
 public:
  void Initialize(const std::string& gameId) override;
  bool IsReady(std::string_view placement) const override;
  // A placement that is not ready, or a show while another plays, reports failed.
  void Show(std::string_view placement, ShowCallback onOutcome) override;

  // An empty placement is the default one.
  void SetReady(std::string_view placement, bool ready);
  bool playing() const { return playing_; }
  const std::string& playingPlacement() const { return playingPlacement_; }
  // Ends the playing video with that outcome; does nothing when none plays.
  void Finish() { End(ShowResult::Finished); }
  void Skip() { End(ShowResult::Skipped); }
  void Fail() { End(ShowResult::Failed); }

  // Every call, in order: "Initialize GAME", "Show PLACEMENT" (the default one as "Show").
  const std::vector<std::string>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

 private:
  void End(ShowResult result);

  std::map<std::string, bool, std::less<>> ready_;
  std::vector<std::string> calls_;
  bool playing_ = false;
  std::string playingPlacement_;
  ShowCallback onOutcome_;
};

}  // namespace engine
