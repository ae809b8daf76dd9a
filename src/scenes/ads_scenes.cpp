// Advertising in the scenes: the configuration from the settings, the internet check, the
// placements on their panels, and the two advert test scenes.
#include "scenes/ads_scenes.h"

#include <array>
#include <string>

#include "ads/ads_caller.h"
#include "ads/ads_ids.h"
#include "ads/ads_test.h"
#include "ads/check_internet_connectivity.h"
#include "ads/destroy_ads_load_pannel.h"
#include "ads/game_play_test.h"
#include "platform/ads.h"
#include "scenes/menu_scene_parts.h"
#include "scenes/ui_builders.h"

namespace scenes {
namespace {

using engine::GameObject;
using engine::World;

constexpr const char* kLog = "Ads";

// Turns a setting's text into the enum value at its place in `names`, so the names must stand in
// the order of the enumerators, counted from 0. The match is exact, capitals included. Text that
// matches nothing, an empty one too, is logged and gives -1, which lies outside the places of the
// names; code that switches on the result has to allow for it.
template <class E, size_t N>
E Named(World& world, const char* setting, const std::array<const char*, N>& names) {
  const std::string value = world.settings().Get(setting);
  for (size_t i = 0; i < N; ++i) {
    if (value == names[i]) return static_cast<E>(i);
  }
  engine::Log::Error(kLog, std::string(setting) + " '" + engine::Printable(value, 40) +
                               "' names no banner layout: the network's is kept");
  return static_cast<E>(-1);
}

// An empty setting means no adverts: AddAdsLoadPannel then adds nothing and BannerRoom keeps no
// space.
bool HasAdServer(World& world) {
  return !world.settings().Get("ad_server").empty();
}

GameObject& TestPanel(World& w, GameObject& canvas, const std::string& name,
                      const std::string& title, engine::Color backdrop) {
  auto& panel = Panel(w, &canvas, name, Fill(), backdrop);
  // Relies on Panel having put an Image on the object, as the pointer is used without a test.
  panel.GetComponent<engine::Image>()->sprite = "rect";
  Label(w, &panel, "Title", At(0.5f, 0.2f, 1000, 80), title, 54).color = kMenuAccent;
  return panel;
}

// Ties a button to a member function of the test component. The lambda is needed because OnClick
// hands over the target as an argument; it holds `handler` by value, since the click comes long
// after this call has returned.
template <class T>
void TestButton(World& w, GameObject& panel, const std::string& name, const std::string& caption,
                float y, T& target, void (T::*handler)()) {
  OnClick<T>(MakeButton(w, &panel, name, At(0.5f, y, 420, 84), caption), target,
             [handler](T& t) { (t.*handler)(); });
}

}  // namespace

// The manager is returned switched off, and the caller decides when to switch it on. BuildAdsTest
// does so only once consent is stored.
engine::GameObject& BuildAdsManager(World& world) {
  auto& manager = world.CreateObject("AdsManager");
  // Done before the children are added, so they are built under an inactive parent and the ids are
  // filled in before anything there is switched on.
  manager.SetActive(false);
  auto& settings = world.settings();
  auto& ids = world.CreateObject("AdsIds", &manager).AddComponent<game::AdsIds>();
  ids.bannerPosition = BannerPositionSetting(world);
  ids.bannerSize = BannerSizeSetting(world);
  ids.adAppId = settings.Get("ad_app_id");
  ids.displayBannerId = settings.Get("display_banner_id");
  ids.displayInterstitialId = settings.Get("display_interstitial_id");
  ids.videoAdsId = settings.Get("video_ads_id");
  // Its own object: it leaves the scene to stay for the whole run.
  world.CreateObject("DisplayAds", &manager).AddComponent<game::DisplayAds>();
  return manager;
}

// Both test scenes below call this for themselves, so each has a check of its own without the
// other being loaded.
game::CheckInternetConnectivity& BuildInternetCheck(World& world) {
  auto& check = world.CreateObject("CheckInternetConnectivity")
                    .AddComponent<game::CheckInternetConnectivity>();
  check.timeOut = static_cast<float>(world.settings().GetNumber("ping_timeout"));
  check.pingTarget = world.settings().Get("ping_target");
  return check;
}

// The caller sits on the panel's own object, so it goes on and off with that panel. That is how
// one screen gets its own placement.
game::AdsCaller& AddAdsCaller(GameObject& panel, game::AdLocation location) {
  auto& caller = panel.AddComponent<game::AdsCaller>();
  caller.adLocation = location;
  return caller;
}

void AddAdsLoadPannel(World& world, GameObject& screen) {
  // Without an ad server the screen is left untouched, so code that looks for the overlay must
  // expect none.
  if (!HasAdServer(world)) return;
  auto& overlay = Panel(world, &screen, "AdsLoadPannel", Fill(), {0, 0, 0, 0.55f});
  overlay.GetComponent<engine::Image>()->sprite = "rect";
  overlay.AddComponent<engine::Button>();  // the clicks stop here while it shows
  Label(world, &overlay, "Loading", At(0.5f, 0.5f, 600, 60), "Loading...", 40);
  overlay.AddComponent<game::DestroyAdsLoadPannel>();
}

game::BannerPosition BannerPositionSetting(World& world) {
  // The place in this list is the value: "Top" is 1 and "Center" is 6. A name put in the middle
  // would shift those after it, so the list and the enum have to change together.
  constexpr std::array<const char*, 7> kNames = {"Bottom",     "Top",         "TopLeft", "TopRight",
                                                 "BottomLeft", "BottomRight", "Center"};
  return Named<game::BannerPosition>(world, "banner_position", kNames);
}

game::BannerSize BannerSizeSetting(World& world) {
  // Ordered like the enum for the same reason, from "Banner" at 0 to "Leaderboard" at 4.
  constexpr std::array<const char*, 5> kNames = {"Banner", "SmartBanner", "MediumRectangle",
                                                 "IABBanner", "Leaderboard"};
  return Named<game::BannerSize>(world, "banner_size", kNames);
}

// The height that a banner along the top takes up, or 0 when there is no ad server or the banner
// sits elsewhere. The settings are read anew on each call, so a name that matches nothing is
// logged each time.
float BannerRoom(World& world) {
  if (!HasAdServer(world)) return 0;
  using P = game::BannerPosition;
  const P position = BannerPositionSetting(world);
  // An unknown position comes back as -1, equals none of the three, and so keeps no room.
  if (position != P::Top && position != P::TopLeft && position != P::TopRight) return 0;
  using S = game::BannerSize;
  // The starting value serves both "Banner" and an unknown size, which share the default branch
  // below.
  engine::AdSize size = engine::AdSize::Banner;
  switch (BannerSizeSetting(world)) {
    case S::SmartBanner:
      size = engine::AdSize::SmartBanner;
      break;
    case S::MediumRectangle:
      size = engine::AdSize::MediumRectangle;
      break;
    case S::IABBanner:
      size = engine::AdSize::IABBanner;
      break;
    case S::Leaderboard:
      size = engine::AdSize::Leaderboard;
      break;
    default:
      break;
  }
  return static_cast<float>(engine::AdSizePixels(size, 1280).height);
}

void BuildAdsTest(World& world) {
  // Tried on its own, the screen brings its own configuration, with the same consent rule.
  if (!game::DisplayAds::started()) {
    auto& manager = BuildAdsManager(world);
    // An absent preference reads as "No", so the manager stays inactive until consent has been
    // stored.
    if (world.prefs().GetString("PPAccepted", "No") == "Yes") manager.SetActive(true);
  }
  BuildInternetCheck(world);
  auto& test = world.CreateObject("AdsTestManager").AddComponent<game::AdsTest>();

  auto& canvas = Panel(world, nullptr, "Canvas", Fill());
  using T = game::AdsTest;
  // This panel stays active and the selection panel is switched off below, so the test opens on
  // the main menu.
  auto& menu = TestPanel(world, canvas, "MainMenuPannel", "Ads Test: Main Menu", kMenuBackdrop);
  AddAdsCaller(menu, game::AdLocation::MainMenu);
  TestButton(world, menu, "BtnSelection", "Selection", 0.5f, test, &T::BtnSelection);
  TestButton(world, menu, "BtnGamePlay", "Game Play", 0.66f, test, &T::BtnGamePlay);
  test.MainMenuPannel = &menu;

  auto& selection =
      TestPanel(world, canvas, "selectionPannel", "Ads Test: Selection", {0.1f, 0.06f, 0.16f, 1});
  AddAdsCaller(selection, game::AdLocation::Selection);
  TestButton(world, selection, "BtnMainMenu", "Main Menu", 0.5f, test, &T::BtnMainMenu);
  // Named apart from the menu's BtnGamePlay, though both call the same handler.
  TestButton(world, selection, "SelectionBtnGamePlay", "Game Play", 0.66f, test, &T::BtnGamePlay);
  // Switched off last, once its caller and buttons are in place.
  selection.SetActive(false);
  test.selectionPannel = &selection;
}

// Unlike BuildAdsTest, this builds no ads manager, so the scene depends on one started earlier for
// its adverts.
void BuildGamePlayTest(World& world) {
  BuildInternetCheck(world);
  auto& test = world.CreateObject("GamePlayTestManager").AddComponent<game::GamePlayTest>();
  auto& canvas = Panel(world, nullptr, "Canvas", Fill());
  using T = game::GamePlayTest;

  // The playing screen gets no AdsCaller; only the three screens built in the loop below have a
  // placement.
  auto& on = TestPanel(world, canvas, "gameOn", "Ads Test: Game Play", {0.05f, 0.12f, 0.08f, 1});
  TestButton(world, on, "btnPause", "Pause", 0.42f, test, &T::btnPause);
  TestButton(world, on, "btnGameOver", "Game Over", 0.58f, test, &T::btnGameOver);
  TestButton(world, on, "btnGameSuccess", "Success", 0.74f, test, &T::btnGameSuccess);
  test.gameOn = &on;

  struct Screen {
    const char* name;
    const char* title;
    game::AdLocation location;
    // Says which field of the test component receives the finished panel, so that one loop can
    // build the three screens.
    engine::Ref<GameObject> T::*field;
  };
  const std::array<Screen, 3> screens = {{
      {"pasuePannel", "Ads Test: Paused", game::AdLocation::Pause, &T::pasuePannel},
      {"gameOverPannel", "Ads Test: Game Over", game::AdLocation::GameEnd, &T::gameOverPannel},
      {"gameSuccessPannel", "Ads Test: Success", game::AdLocation::GameEnd, &T::gameSuccessPannel},
  }};
  for (const Screen& s : screens) {
    auto& panel = TestPanel(world, canvas, s.name, s.title, kMenuBackdrop);
    AddAdsCaller(panel, s.location);
    // Made a std::string so that `+` joins text: the first screen's buttons become
    // "pasuePannelBack" and "pasuePannelMainMenu", and no two screens share a button name.
    const std::string name = s.name;
    TestButton(world, panel, name + "Back", "Back", 0.5f, test, &T::btnBack);
    TestButton(world, panel, name + "MainMenu", "Main Menu", 0.66f, test, &T::btnBackMainMenu);
    // The three screens start hidden, which leaves gameOn as the one showing.
    panel.SetActive(false);
    // Reads as test.*(s.field), because the plain dot binds tighter than `.*`.
    test.*s.field = &panel;
  }
}

}  // namespace scenes
