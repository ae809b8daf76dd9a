#pragma once
// The "More games" window: one of the maker's other games, picked at random from a list that
// is downloaded once a process, cached with its icons in the data folder, and replaced only
// by a strictly newer version. Both buttons open the chosen game's page in the store.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine.h"
#include "platform/json.h"
#include "platform/ui.h"
#include "promo/cross_promo_descriptor.h"

namespace game {

class SelfCrossPromotionHandler final : public engine::Component {
 public:
  static constexpr const char* KEY_VERSION = "Version";
  static constexpr const char* KEY_APPLIST = "AppsList";
  static constexpr const char* KEY_IOS = "-iOS";
  static constexpr const char* KEY_ANDROID = "-Android";
  // The store's page of one app; its package name goes after it as a query value.
  static constexpr const char* kStoreDetailsPage = "https://play.google.com/store/apps/details?id=";

  // A download has been started in this process: at most one ever is.
  static inline bool _updatesChecked = false;

  bool logOn = false;
  std::string configFileUrl;  // empty: no ad server, so the window never comes
  engine::Ref<engine::Image> PromoImage;
  engine::Ref<engine::Button> PlayBtn;
  engine::Ref<engine::Button> OkBtn;
  engine::Ref<engine::GameObject> window;  // shown by ShowWindow, hidden by CloseWindow
  engine::Ref<engine::Text> PromoTitle;    // the chosen game's title

  std::optional<CrossPromoDescriptor> _currentDesc;
  int randomNumberofApps = 0;
  std::string id;

  static std::optional<AppItem> parseItem(const engine::JsonValue& node);
  static std::optional<CrossPromoDescriptor> parseResponse(std::string_view json);
  void loadConfig();
  void checkForUpdates();
  engine::Sequence DownloadJsonDescriptor();
  engine::Sequence updateMoreAppsPage(std::string responseJson);
  engine::Sequence updateUI(bool forceReplace);
  engine::Sequence downloadImage(int index);
  std::function<void()> getBtnAction(const std::string& appId);

  // Whether a game has been picked for the window; nothing to show before, or with no list.
  bool windowReady() const { return windowReady_; }
  // Puts the window up when a game has been picked; false when there is none to show.
  bool ShowWindow();
  void CloseWindow();

 protected:
  void Start() override;

 private:
  bool windowReady_ = false;
  // The cache was unreadable and set aside: the icons beside it belong to no known list.
  bool cacheSetAside_ = false;
};

}  // namespace game
