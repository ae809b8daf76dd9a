// The main menu scene: the stage with the showroom's vehicles behind the menu's screens, the
// header with the balance and the back button, settings, store and the quit question.
#include <array>
#include <string>

#include "ads/show_ads.h"
#include "game/game_constants.h"
#include "menus/car_selection_script.h"
#include "menus/main_menu_script.h"
#include "menus/store_handler.h"
#include "menus/watch_video_store.h"
#include "platform/settings.h"
#include "promo/self_cross_promotion_handler.h"
#include "scenes/ads_scenes.h"
#include "scenes/menu_scene_parts.h"
#include "scenes/scenes.h"
#include "scenes/ui_builders.h"

namespace scenes {
namespace {

using engine::GameObject;
using engine::World;
using game::MainMenuScript;
using Menu = MainMenuScript;

// Builds the main menu as one canvas of screens, with the menu script as the hub. Each builder
// makes its panels, stores pointers to them in the script's fields and wires the buttons to its
// methods or to a component on the screen itself. The coroutine at the end fixes the order: the
// sounds are loaded around a single yield, then the main screen, selection, showroom and the rest
// follow. That order matters, because later builders read fields that earlier ones set and look up
// a button by its path. Screens made by the shared helper start hidden.
GameObject& Screen(World& w, GameObject& canvas, const std::string& name, const std::string& title,
                   engine::Color backdrop = kMenuBackdrop) {
  auto& screen = Panel(w, &canvas, name, Fill(), backdrop);
  if (!title.empty()) Label(w, &screen, "Title", At(0.5f, 0.16f, 900, 80), title, 54);
  screen.SetActive(false);
  return screen;
}

void BuildMainScreen(World& w, GameObject& canvas, Menu& menu) {
  auto& screen = Panel(w, &canvas, "MainMenu", Fill());
  // Set first because later steps depend on it: the ads caller is attached to this object, and the
  // showroom copies the pointer.
  menu._MMobject = &screen;
  auto& title = Label(w, &screen, "Title", At(0.5f, 0.2f, 900, 110), "Curbside", 96);
  title.color = kMenuAccent;
  title.outline = {0, 0, 0, 0.8f};
  Label(w, &screen, "Tagline", At(0.5f, 0.32f, 900, 40), "City deliveries, door to door", 30);

  struct Entry {
    const char* name;
    const char* caption;
    Place place;
    void (Menu::*fn)();
  };
  // Down both sides, so the vehicle on the stage stays in sight between them.
  const std::array<Entry, 4> big = {{
      {"PlayButton", "Play", At(0.5f, 0.86f, 380, 100), &Menu::CarSelection},
      {"LevelsButton", "Modes", At(0.15f, 0.45f, 280, 80), &Menu::PlayLevelSelection},
      {"StoreButton", "Store", At(0.15f, 0.6f, 280, 80), &Menu::OpenStore},
      {"FreeCoinsButton", "Free Coins", At(0.15f, 0.75f, 280, 80), &Menu::WatchVideoStore},
  }};
  for (const Entry& e : big) {
    // The member pointer is copied into the lambda, since the table it comes from is a local that
    // is gone by the time of a click.
    auto fn = e.fn;
    OnClick<Menu>(MakeButton(w, &screen, e.name, e.place, e.caption), menu,
                  [fn](Menu& m) { (m.*fn)(); });
  }

  struct Link {
    const char* name;
    const char* caption;
    void (Menu::*fn)();
    const std::string* address;  // the button goes while it is empty; null: always there
  };
  using G = game::GameConstants;
  const std::array<Link, 5> small = {{
      {"SettingsButton", "Settings", &Menu::Settings, nullptr},
      {"RateButton", "Rate Us", &Menu::RateUs, &G::_RateUs},
      {"MoreAppsButton", "More Apps", &Menu::MoreApps, &G::_MoreApps},
      {"MoreGamesButton", "Our Games", &Menu::btn_MoreGameClick, &G::_MakerStorePage},
      // With no address it shows the policy that ships with the game.
      {"PrivacyButton", "Privacy", &Menu::PrivacyPolicy, nullptr},
  }};
  // The buttons that stay close up, so a missing link leaves no gap.
  float y = 0.42f;
  // With every address filled in, the five buttons sit at 0.42, 0.52, 0.62, 0.72 and 0.82. If the
  // second one's address is empty, the third takes 0.52 and those after it move up too.
  for (const Link& e : small) {
    auto fn = e.fn;
    auto& button = MakeButton(w, &screen, e.name, At(0.86f, y, 230, 62), e.caption);
    OnClick<Menu>(button, menu, [fn](Menu& m) { (m.*fn)(); });
    // The null test must come first, as an entry without an address has nothing to dereference.
    // The address is looked at once, while the scene is built, so filling it in later does not
    // bring the button back by itself.
    if (e.address != nullptr && e.address->empty()) {
      button.gameObject().SetActive(false);
    } else {
      // Only a button that stays moves the position on; the next one is laid over the place of a
      // hidden one.
      y += 0.1f;
    }
  }
}

void BuildSettings(World& w, GameObject& canvas, Menu& menu) {
  auto& screen = Screen(w, canvas, "Settings", "Settings");
  menu.settingsPannel = &screen;
  auto& card = Panel(w, &screen, "Card", At(0.5f, 0.55f, 760, 420), kMenuCard);
  card.GetComponent<engine::Image>()->sprite = "card";

  // The caption goes in after the row's buttons: the graphics row's buttons are children 0..2.
  auto caption = [&](GameObject& r, const char* text) {
    auto& label = Label(w, &r, "Caption", At(0.16f, 0.5f, 220, 60), text, 32);
    label.alignment = engine::Text::Align::Left;
  };
  auto row = [&](const char* name, float y) -> GameObject& {
    return Panel(w, &card, name, At(0.5f, y, 700, 90));
  };
  auto& sound = row("SoundPanel", 0.18f);
  menu.soundPannel = &sound;
  OnClick<Menu>(MakeButton(w, &sound, "SoundOn", At(0.58f, 0.5f, 150, 64), "On"), menu,
                [](Menu& m) { m.SoundOn(nullptr); });
  OnClick<Menu>(MakeButton(w, &sound, "SoundOff", At(0.82f, 0.5f, 150, 64), "Off"), menu,
                [](Menu& m) { m.SoundOff(nullptr); });
  caption(sound, "Sound");
  auto& music = row("MusicPanel", 0.42f);
  menu.musicPannel = &music;
  OnClick<Menu>(MakeButton(w, &music, "MusicOn", At(0.58f, 0.5f, 150, 64), "On"), menu,
                [](Menu& m) { m.MusicOn(nullptr); });
  OnClick<Menu>(MakeButton(w, &music, "MusicOff", At(0.82f, 0.5f, 150, 64), "Off"), menu,
                [](Menu& m) { m.MusicOff(nullptr); });
  caption(music, "Music");
  auto& graphics = row("GraphicPanel", 0.66f);
  menu.graphicPannel = &graphics;
  const std::array<const char*, 3> qualities = {"Low", "Medium", "High"};
  // The index is both the place and the setting: Low, Medium and High sit at 0.4, 0.6 and 0.8 of
  // the row and pass 0, 1 and 2 to the menu. It is captured by value because the loop variable is
  // gone when the click comes.
  for (int k = 0; k < 3; ++k) {
    OnClick<Menu>(
        MakeButton(w, &graphics, std::string("Graphic") + qualities[static_cast<size_t>(k)],
                   At(0.4f + 0.2f * static_cast<float>(k), 0.5f, 130, 64),
                   qualities[static_cast<size_t>(k)]),
        menu, [k](Menu& m) { m.GraphicSettingButton(k); });
  }
  caption(graphics, "Graphics");
  OnClick<Menu>(MakeButton(w, &card, "CloseSettings", At(0.5f, 0.9f, 220, 64), "Close"), menu,
                [](Menu& m) { m.CloseSettings(); });
}

void BuildStore(World& w, GameObject& canvas, Menu& menu) {
  auto& screen = Screen(w, canvas, "Store", "Store");
  menu.storePannel = &screen;
  auto& store = screen.AddComponent<game::StoreHandler>();
  auto& videoStore = screen.AddComponent<game::WatchVideoStore>();
  // Both anchors are on the screen's left edge and the pivot set next is the strip's own left
  // edge, so its x position is simply where the strip begins. At 0 it starts flush with the
  // screen.
  auto& strip = Panel(w, &screen, "StoreStrip", {{0, 0.55f}, {0, 0.55f}, {0, 0}, {2400, 320}});
  strip.GetComponent<engine::RectTransform>()->pivot = {0, 0.5f};
  store.storePannel = &strip;
  // These are pointers to the component's fields, paired with the offers by position: label k goes
  // into entry k. The order and length must follow the offer table, or progress would show on the
  // wrong card or be written past the end.
  const std::array<engine::Ref<engine::Text>*, 6> progress = {
      &videoStore.watchVideo1, &videoStore.watchVideo2, &videoStore.watchVideo3,
      &videoStore.watchVideo4, &videoStore.watchVideo5, &videoStore.watchVideo10};
  const auto& kOffers = game::WatchVideoStore::kOffers;
  for (size_t k = 0; k < kOffers.size(); ++k) {
    const auto& o = kOffers[k];
    // Cards are 270 wide and 300 apart, which leaves gaps of 30. The first is centred at 490 and
    // the sixth at 1990, so its right edge at 2125 still fits the strip's 2400.
    auto& card =
        Panel(w, &strip, "Offer" + std::to_string(o.videos),
              {{0, 0.5f}, {0, 0.5f}, {490.0f + 300.0f * static_cast<float>(k), 0}, {270, 300}},
              kMenuCard);
    card.GetComponent<engine::Image>()->sprite = "card";
    auto& coin = Panel(w, &card, "Coin", At(0.5f, 0.25f, 70, 70), kMenuAccent);
    coin.GetComponent<engine::Image>()->sprite = "coin";
    Label(w, &card, "Reward", At(0.5f, 0.5f, 250, 50), std::to_string(o.coins) + " coins", 34);
    Label(w, &card, "Videos", At(0.5f, 0.66f, 250, 40),
          o.videos == 1 ? "for 1 video" : "for " + std::to_string(o.videos) + " videos", 26);
    const std::string offer = "Offer" + std::to_string(o.videos);
    // Anchored to the card's top right corner: a centre 52 in and 30 down, with a size of 84 by
    // 40, leaves a margin of 10 on both sides.
    auto& done = Panel(w, &card, offer + "Badge", At(1, 0, 84, 40, -52, 30), {0, 0, 0, 0.45f});
    done.GetComponent<engine::Image>()->sprite = "round";
    *progress[k] =
        &Label(w, &done, offer + "Progress", Fill(), "0/" + std::to_string(o.videos), 24);
    // The click hands over the number of videos, not the card's index, so the store component has
    // to find the offer by that number.
    const int videos = o.videos;
    OnClick<game::WatchVideoStore>(
        MakeButton(w, &card, offer + "Get", At(0.5f, 0.86f, 180, 56), "Get"), videoStore,
        [videos](game::WatchVideoStore& s) { s.WatchVideoAd(videos); });
  }
  // A plain video, offered once the network has one to play.
  auto& ads = screen.AddComponent<game::ShowAds>();
  ads.offerWhenReady = true;
  auto& watch = MakeButton(w, &screen, "StoreVideoButton", At(0.5f, 0.9f, 320, 72), "Watch a video",
                           ButtonStyle::Secondary);
  OnClick<game::ShowAds>(watch, ads, [](game::ShowAds& a) { a.ShowVideo(); });
  // The button starts hidden and its object is then given to the ads component, which can bring it
  // up when a video is ready.
  watch.gameObject().SetActive(false);
  ads.simple = &watch.gameObject();
  // Neither arrow gets a listener here; both are handed to the store component together with the
  // strip they belong to. The left one starts disabled because the strip begins at its left end.
  auto& left = MakeButton(w, &screen, "StoreLeft", At(0, 0.55f, 90, 120, 70, 0), "");
  left.gameObject().GetComponent<engine::Image>()->sprite = "arrow-left";
  left.interactable = false;
  auto& right = MakeButton(w, &screen, "StoreRight", At(1, 0.55f, 90, 120, -70, 0), "");
  right.gameObject().GetComponent<engine::Image>()->sprite = "arrow-right";
  store.left = &left;
  store.right = &right;
}

void BuildWatchVideoStore(World& w, GameObject& canvas, Menu& menu) {
  auto& screen = Screen(w, canvas, "WatchVideoStore", "Free Coins");
  menu.watchVideoStore = &screen;
  auto& card = Panel(w, &screen, "Card", At(0.5f, 0.55f, 720, 380), kMenuCard);
  card.GetComponent<engine::Image>()->sprite = "card";
  Label(w, &card, "Message", At(0.5f, 0.4f, 640, 160),
        "Watch short videos to earn coins for new vehicles and modes.", 32);
}

void BuildHeader(World& w, GameObject& canvas, Menu& menu) {
  // The anchors span the full width at the top edge, so the zero width means no extra beyond that
  // span. A centre 50 down with a height of 100 fills the top 100 units.
  auto& header = Panel(w, &canvas, "Header", {{0, 0}, {1, 0}, {0, 50}, {0, 100}});
  menu.headerPannel = &header;
  OnClick<Menu>(MakeButton(w, &header, "BackButton", At(0, 0.5f, 130, 70, 90, 0), "Back"), menu,
                [](Menu& m) { m.BacktoMM(); });
  auto& coins = Panel(w, &header, "Coins", At(1, 0.5f, 260, 70, -160, 0), {0, 0, 0, 0.55f});
  coins.GetComponent<engine::Image>()->sprite = "round";
  menu._COINSobject = &coins;
  auto& value = Label(w, &coins, "CoinsValue", At(0.58f, 0.5f, 170, 60), "0", 36);
  // Right alignment keeps the last digit in place as the balance grows; extra digits extend left,
  // toward the icon.
  value.alignment = engine::Text::Align::Right;
  auto& icon = Panel(w, &coins, "CoinIcon", At(0.14f, 0.5f, 50, 50), kMenuAccent);
  icon.GetComponent<engine::Image>()->sprite = "coin";
  auto& xp = Panel(w, &header, "XP", At(1, 0.5f, 160, 60, -400, 0));
  menu._XPobject = &xp;
}

void BuildExit(World& w, GameObject& canvas, Menu& menu) {
  // The empty title makes the helper leave out the heading, as the card carries the question
  // itself. The backdrop is more see-through than the usual one, so the menu stays visible behind
  // it.
  auto& screen = Screen(w, canvas, "ExitPanel", "", {0, 0, 0, 0.7f});
  menu.exitPannel = &screen;
  auto& card = Panel(w, &screen, "Card", At(0.5f, 0.5f, 600, 300), kMenuCard);
  card.GetComponent<engine::Image>()->sprite = "card";
  Label(w, &card, "Question", At(0.5f, 0.3f, 540, 80), "Leave the game?", 40);
  // Both answers go to the same method and differ only in the flag.
  OnClick<Menu>(MakeButton(w, &card, "ExitYes", At(0.3f, 0.75f, 200, 70), "Yes"), menu,
                [](Menu& m) { m.OnExit(true); });
  OnClick<Menu>(MakeButton(w, &card, "ExitNo", At(0.7f, 0.75f, 200, 70), "No"), menu,
                [](Menu& m) { m.OnExit(false); });
}

// The "More games" window over the whole menu, hidden until Our Games puts it up; its
// handler stays live beside it so that the list and icons come in while it is hidden.
void BuildMoreGames(World& w, GameObject& canvas, Menu& menu) {
  auto& handler =
      w.CreateObject("SelfCrossPromotion").AddComponent<game::SelfCrossPromotionHandler>();
  handler.configFileUrl = engine::PromoDescriptorAddress(w.settings());

  auto& root = Panel(w, &canvas, "MoreGamesWindow", Fill());
  handler.window = &root;
  // A button with nothing to do takes the clicks that would reach the menu beneath.
  auto& blocker = Panel(w, &root, "MoreGamesBlocker", Fill(), {0, 0, 0, 0.72f});
  blocker.GetComponent<engine::Image>()->sprite = "rect";
  blocker.AddComponent<engine::Button>();
  // The shared card colour is slightly transparent; its alpha is replaced with 1 here so that
  // nothing shows through this window.
  auto& card = Panel(w, &root, "MoreGamesCard", At(0.5f, 0.5f, 620, 560),
                     {kMenuCard.r, kMenuCard.g, kMenuCard.b, 1});
  card.GetComponent<engine::Image>()->sprite = "card";
  auto& title = Label(w, &card, "MoreGamesTitle", At(0.5f, 0, 500, 60, 0, 50), "More games", 40);
  title.color = kMenuAccent;
  // The picture and title start empty and are placeholders for the handler to fill through these
  // pointers.
  handler.PromoImage = &Icon(w, &card, "PromoImage", At(0.5f, 0, 240, 240, 0, 220), "");
  handler.PromoTitle = &Label(w, &card, "PromoTitle", At(0.5f, 0, 560, 50, 0, 375), "", 32);
  handler.PlayBtn =
      &MakeButton(w, &card, "PlayBtn", At(0.3f, 1, 220, 76, 0, -70), "Play", ButtonStyle::Positive);
  handler.OkBtn = &MakeButton(w, &card, "OkBtn", At(0.7f, 1, 220, 76, 0, -70), "OK");
  auto& close =
      MakeButton(w, &card, "MoreGamesClose", At(1, 0, 64, 64, -46, 46), "", ButtonStyle::Secondary);
  Icon(w, &close.gameObject(), "Cross", At(0.5f, 0.5f, 30, 30), "cross");
  // The listeners below hold this reference instead of a raw pointer, so a click after the handler
  // has gone finds null and does not touch a dead object.
  engine::Ref<game::SelfCrossPromotionHandler> promo(&handler);
  close.AddListener([promo] {
    if (auto* h = promo.get()) h->CloseWindow();
  });
  root.SetActive(false);

  // Our Games puts the window up once it has a game to show, else opens the maker's page.
  if (auto* our = canvas.Find("MainMenu/MoreGamesButton")) {
    auto* button = our->GetComponent<engine::Button>();
    // The main screen already wired this button straight to the maker's page. Without removing
    // that listener, one click would run both it and the new one.
    button->RemoveAllListeners();
    OnClick<Menu>(*button, menu, [promo](Menu& m) {
      auto* h = promo.get();
      // The page is the fallback in two cases: the handler is gone, or it reports that it did not
      // show the window.
      if (h == nullptr || !h->ShowWindow()) m.btn_MoreGameClick();
    });
  }
}

}  // namespace

engine::SceneBuild BuildMainMenu(World& world) {
  BuildInternetCheck(world);
  auto& manager = world.CreateObject("MainMenuManager");
  auto& menu = manager.AddComponent<Menu>();
  // Read through once on load, the music takes longer than all the rest: a step of its own.
  menu.mmSound = world.clips().Load("sounds/menu_music.ogg");
  // Hands control back between the music and everything else, reporting the build as half done.
  co_yield 0.5f;
  menu.buttonClick = world.clips().Load("sounds/click.ogg");

  auto& canvas = Panel(world, nullptr, "Canvas", Fill());
  // Has to come before the ads caller, the showroom and the More Games window, which use the main
  // screen's object or its button.
  BuildMainScreen(world, canvas, menu);
  AddAdsCaller(*menu._MMobject, game::AdLocation::MainMenu);
  auto& selection = BuildLevelSelection(world, canvas);
  AddAdsCaller(selection, game::AdLocation::Selection);
  // Must be set before the showroom screen is built, because that builder copies this pointer and
  // the main screen's into its own component; set later, the copy would miss it.
  menu._LSSobject = &selection;
  auto& showroom = BuildShowroomScreen(world, canvas, menu);
  menu.selectionPannel = &showroom.gameObject();
  BuildSettings(world, canvas, menu);
  BuildStore(world, canvas, menu);
  BuildWatchVideoStore(world, canvas, menu);
  // The header comes after the screens it serves, so it is drawn over their backdrops and its back
  // button stays within reach.
  BuildHeader(world, canvas, menu);
  BuildExit(world, canvas, menu);
  BuildMoreGames(world, canvas, menu);
  menu.policyPanel = &BuildPolicyPanel(world, canvas);
  // The showroom's component is filled in two halves: its screen gave it the buttons and panels,
  // and this call adds the vehicles, start points and camera.
  BuildShowroomStage(world, showroom);
}

}  // namespace scenes
