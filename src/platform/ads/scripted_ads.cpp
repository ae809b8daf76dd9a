/*
 * Imitates ad networks as small state machines that a test drives by hand. The game's calls are
 * recorded and change flags; the test's commands check those flags, change them and post events,
 * which reach listeners only when DeliverEvents runs. Display adverts write to their network's
 * call list through a plain reference, so the network must outlive them. The network in turn keeps
 * shared references to its adverts, so a test can still inspect one the game has let go.
 */
#include "platform/ads/scripted_ads.h"

#include <utility>

namespace engine {
namespace {

// A load of either kind of display advert: answered later on the test's command, or at once.
template <class Ad>
void StartLoad(Ad& ad, ScriptedDisplayAds& network, bool& pending) {
  network.Record("Load " + ad.adUnitId());
  // Set before answering, because CompleteLoad and FailLoad return at once when no load is
  // pending.
  pending = true;
  switch (network.loadAnswer()) {
    case ScriptedDisplayAds::LoadAnswer::Wait:
      break;
    case ScriptedDisplayAds::LoadAnswer::Load:
      ad.CompleteLoad();
      break;
    case ScriptedDisplayAds::LoadAnswer::Fail:
      ad.FailLoad(network.failure());
      break;
  }
}

}  // namespace

ScriptedBanner::ScriptedBanner(ScriptedDisplayAds& network, std::shared_ptr<AdEventQueue> queue,
                               std::string adUnitId, AdSize size, AdPosition position)
    : BannerAd(std::move(queue), std::move(adUnitId), size, position), network_(network) {}

void ScriptedBanner::DoLoad() {
  StartLoad(*this, network_, loadPending_);
}

void ScriptedBanner::CompleteLoad() {
  if (!loadPending_ || destroyed()) return;
  // Consuming the pending flag means one load yields one answer: a second CompleteLoad or a late
  // FailLoad does nothing.
  loadPending_ = false;
  loaded_ = true;
  Post(AdEvent::Loaded);
}

void ScriptedBanner::FailLoad(const std::string& message) {
  if (!loadPending_ || destroyed()) return;
  // loaded_ is left alone, so a banner that loaded earlier stays visible when a reload fails.
  loadPending_ = false;
  Post(AdEvent::FailedToLoad, message);
}

void ScriptedBanner::Click() {
  if (!visible()) return;
  // The queue keeps posting order, so listeners hear the opening before the departure.
  Post(AdEvent::Opening);
  Post(AdEvent::LeftApplication);
}

void ScriptedBanner::CloseOverlay() {
  if (destroyed()) return;
  Post(AdEvent::Closed);
}

void ScriptedBanner::DoShow() {
  network_.Record("Show " + adUnitId());
  shown_ = true;
}

void ScriptedBanner::DoHide() {
  network_.Record("Hide " + adUnitId());
  // Hiding also works ahead of a load: the banner then loads but stays invisible until Show.
  shown_ = false;
}

void ScriptedBanner::DoDestroy() {
  network_.Record("Destroy " + adUnitId());
  // loaded_ can stay set, as visible() also tests destroyed().
  loadPending_ = false;
}

ScriptedInterstitial::ScriptedInterstitial(ScriptedDisplayAds& network,
                                           std::shared_ptr<AdEventQueue> queue,
                                           std::string adUnitId)
    : InterstitialAd(std::move(queue), std::move(adUnitId)), network_(network) {}

void ScriptedInterstitial::DoLoad() {
  StartLoad(*this, network_, loadPending_);
}

void ScriptedInterstitial::CompleteLoad() {
  if (!loadPending_ || destroyed()) return;
  loadPending_ = false;
  loaded_ = true;
  Post(AdEvent::Loaded);
}

void ScriptedInterstitial::FailLoad(const std::string& message) {
  if (!loadPending_ || destroyed()) return;
  loadPending_ = false;
  Post(AdEvent::FailedToLoad, message);
}

// An interstitial plays once: after its show it no longer counts as loaded.
void ScriptedInterstitial::DoShow() {
  network_.Record("Show " + adUnitId());
  // The call is recorded above even when refused here, so a test can see a show that came too
  // early or twice.
  if (!loaded_ || showing_) return;
  loaded_ = false;
  showing_ = true;
  Post(AdEvent::Opening);
}

void ScriptedInterstitial::Click() {
  if (!showing_ || destroyed()) return;
  Post(AdEvent::LeftApplication);
}

void ScriptedInterstitial::Close() {
  if (!showing_ || destroyed()) return;
  showing_ = false;
  Post(AdEvent::Closed);
}

void ScriptedInterstitial::DoDestroy() {
  network_.Record("Destroy " + adUnitId());
  loadPending_ = false;
  loaded_ = false;
  // showing() returns this flag without looking at destroyed(), so it has to be cleared here.
  showing_ = false;
}

void ScriptedDisplayAds::Initialize(const std::string& appId) {
  Record("Initialize " + appId);
}

std::shared_ptr<BannerAd> ScriptedDisplayAds::CreateBanner(const std::string& adUnitId, AdSize size,
                                                           AdPosition position) {
  Record("CreateBanner " + adUnitId + " " + AdSizeName(size) + " " + AdPositionName(position));
  auto banner = std::make_shared<ScriptedBanner>(*this, queue(), adUnitId, size, position);
  // Adverts are kept in creation order, which visibleBanner relies on to find the newest.
  banners_.push_back(banner);
  return banner;
}

std::shared_ptr<InterstitialAd> ScriptedDisplayAds::CreateInterstitial(
    const std::string& adUnitId) {
  Record("CreateInterstitial " + adUnitId);
  auto interstitial = std::make_shared<ScriptedInterstitial>(*this, queue(), adUnitId);
  interstitials_.push_back(interstitial);
  return interstitial;
}

ScriptedBanner* ScriptedDisplayAds::visibleBanner() const {
  // Walks from the newest back: if the first and third banners are visible, the third is returned.
  // The pointer is borrowed from banners_.
  for (auto it = banners_.rbegin(); it != banners_.rend(); ++it) {
    if ((*it)->visible()) return it->get();
  }
  return nullptr;
}

void ScriptedVideoAds::Initialize(const std::string& gameId) {
  calls_.push_back("Initialize " + gameId);
}

bool ScriptedVideoAds::IsReady(std::string_view placement) const {
  auto it = ready_.find(placement);
  // A placement that was never set counts as not ready, the default one included.
  return it != ready_.end() && it->second;
}

void ScriptedVideoAds::SetReady(std::string_view placement, bool ready) {
  ready_[std::string(placement)] = ready;
}

void ScriptedVideoAds::Show(std::string_view placement, ShowCallback onOutcome) {
  calls_.push_back(placement.empty() ? "Show" : "Show " + std::string(placement));
  // A refused show fails only its own callback; the video already playing keeps its placement and
  // its callback.
  if (playing_ || !IsReady(placement)) {
    PostOutcome(std::move(onOutcome), ShowResult::Failed);
    return;
  }
  // Readiness is not used up by playing, so the placement can be shown again until SetReady turns
  // it off.
  playing_ = true;
  playingPlacement_ = std::string(placement);
  onOutcome_ = std::move(onOutcome);
}

void ScriptedVideoAds::End(ShowResult result) {
  if (!playing_) return;
  playing_ = false;
  playingPlacement_.clear();
  // The exchange empties the stored callback, so each outcome is handed over once and nothing of
  // this video carries into the next. By the time the listener runs, playing_ is already false.
  PostOutcome(std::exchange(onOutcome_, nullptr), result);
}

}  // namespace engine
