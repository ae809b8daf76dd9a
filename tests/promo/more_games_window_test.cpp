// The "More games" window of the main menu scene, fed by the house-ad folder's own
// cross-promotion files served on 127.0.0.1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/game_constants.h"
#include "platform/app.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "promo/self_cross_promo_utils.h"
#include "promo/self_cross_promotion_handler.h"
#include "scenes/scenes.h"
#include "support/http_server.h"

namespace {

namespace fs = std::filesystem;
using game::SelfCrossPromotionHandler;
using testing_support::HttpServer;
using Utils = game::SelfCrossPromoUtils;

// Served bytes and expected bytes both come from this source folder, so the tests follow the real
// assets when those change.
const fs::path kPromo = fs::path(CURBSIDE_SOURCE_DIR) / "assets/ads/promo";
constexpr const char* kDetails = "https://play.google.com/store/apps/details?id=";

// Binary mode keeps PNG bytes exact for comparison. A file that can't be opened reads as an empty
// string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One test may call StartMenu several times. Each call stands for a new process, while the data
// folder, the server and its hit counts, and the captured log carry over from one start to the
// next.
class MoreGamesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::path(testing::TempDir()) /
             ("more-games-" + std::to_string(getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder of the same name may be left from an earlier run, and a
    // cached list in it would change what a first start does.
    fs::remove_all(folder);
    fs::create_directories(folder);
    Utils::SetDataFolder(folder);
    // The flag is static and outlives a world. Left set by an earlier test, it would keep this one
    // from downloading.
    SelfCrossPromotionHandler::_updatesChecked = false;
    // Icons are served under their own file names, so a descriptor's relative "icons/..." address
    // resolves to them.
    for (const auto& e : fs::directory_iterator(kPromo / "icons")) {
      server.Add("/promo/icons/" + e.path().filename().string(),
                 HttpServer::Reply{ReadFile(e.path()), 200, "image/png"});
    }
    ServeDescriptor("descriptor.json");
  }
  void TearDown() override {
    if (HasFailure()) {
      for (const auto& line : log.lines())
        std::cerr << line.component << ": " << line.message << "\n";
    }
    // The world goes before its folder, so no live handler is left working on files being deleted.
    world.reset();
    fs::remove_all(folder);
    Utils::SetDataFolder({});
  }

  void ServeDescriptor(const std::string& file) {
    server.Add("/promo/descriptor.json",
               HttpServer::Reply{ReadFile(kPromo / file), 200, "application/json"});
  }

  // The menu as a start of the game shows it, with `adServer` as --ad-server gives it.
  void StartMenu(const std::string& adServer) {
    // The new world is built before the assignment destroys the old one, and `handler` still
    // refers to the old one until it is looked up below.
    world = std::make_unique<engine::World>();
    SelfCrossPromotionHandler::_updatesChecked = false;
    // An empty address leaves the setting unset, which is a start without the option rather than
    // one with a blank value.
    if (!adServer.empty()) world->settings().Set("ad_server", adServer);
    scenes::RegisterGame(*world);
    world->LoadScene("_MainMenu");
    // This frame comes before Busy is first asked, because work that has not begun yet would read
    // as finished.
    world->Frame(kFrame);
    handler = world->FindObjectOfType<SelfCrossPromotionHandler>();
    ASSERT_NE(handler.get(), nullptr);
    // The limit is in real time, since the network does not follow game time. Each pass advances
    // the game by 1/60 s but sleeps only about 1 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Busy() && std::chrono::steady_clock::now() < deadline) {
      world->Frame(kFrame);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(Busy());
  }
  // These strings must match the names the handler runs its coroutines under. One that no longer
  // matches reads as idle, and StartMenu would return too early.
  bool Busy() const {
    for (const char* name : {"DownloadJsonDescriptor", "updateMoreAppsPage", "updateUI",
                             "downloadImage", "downloadImage.wait"}) {
      if (handler->IsRunning(name)) return true;
    }
    return false;
  }

  engine::GameObject* Obj(const std::string& name) { return world->FindIncludingInactive(name); }
  // An object that is absent and one hidden by an inactive parent both count as not shown.
  bool Shown(const std::string& name) {
    return Obj(name) != nullptr && Obj(name)->activeInHierarchy();
  }
  // This presses the button directly, without a hit test, so it can't tell whether something
  // covers the button.
  bool Click(const std::string& name) {
    auto* o = Obj(name);
    auto* button = o != nullptr ? o->GetComponent<engine::Button>() : nullptr;
    return button != nullptr && button->Click();
  }
  // The list belongs to the current world, so each StartMenu begins with an empty one.
  std::vector<std::string>& Opened() { return world->app().openedAddresses; }

  static constexpr double kFrame = 1.0 / 60.0;
  engine::LogCapture log{engine::LogCapture::Echo::Silence};
  HttpServer server;
  fs::path folder;
  std::unique_ptr<engine::World> world;
  engine::Ref<SelfCrossPromotionHandler> handler;
};

TEST_F(MoreGamesWindowTest, OurGamesPutsUpOneOfTheMakersGamesWhoseButtonsOpenItsPage) {
  StartMenu(server.Url(""));
  EXPECT_EQ(log.ErrorCount(), 0);
  EXPECT_FALSE(Shown("MoreGamesWindow"));
  ASSERT_TRUE(Click("MoreGamesButton"));
  ASSERT_TRUE(Shown("MoreGamesWindow"));
  EXPECT_TRUE(Opened().empty());

  // The pick is random, so any title from the list of four will do.
  const std::vector<std::string> titles = {"Harbour Cranes", "Curbside", "Night Bus", "Pizza Rush"};
  const std::string title = Obj("PromoTitle")->GetComponent<engine::Text>()->text();
  EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
  // Nothing of the menu beneath takes a click while the window is up.
  const auto under = engine::CanvasRectOf(*Obj("SettingsButton")).center();
  EXPECT_EQ(engine::UiEvents::HitTest(*world, under),
            Obj("MoreGamesBlocker")->GetComponent<engine::Button>());

  ASSERT_TRUE(Click("PlayBtn"));
  ASSERT_TRUE(Click("OkBtn"));
  // Exactly two entries are expected, one per press. A button that opened its page twice would
  // make three.
  EXPECT_EQ(Opened(), std::vector<std::string>(2, kDetails + handler->id));
  ASSERT_TRUE(Click("MoreGamesClose"));
  EXPECT_FALSE(Shown("MoreGamesWindow"));
}

TEST_F(MoreGamesWindowTest, WithNoNetworkTheWindowComesFromTheCacheAndWithNeitherItIsAbsent) {
  testing_support::RefusingPort nobody;
  const std::string makerPage = game::GameConstants::_MakerStorePage;

  // With an empty folder and no connection there is no list at all, so the button falls back to
  // the maker's page.
  StartMenu(nobody.Url(""));
  EXPECT_TRUE(log.Contains(engine::Severity::Error, "WWW error: "));
  ASSERT_TRUE(Click("MoreGamesButton"));
  EXPECT_FALSE(Shown("MoreGamesWindow"));
  EXPECT_EQ(Opened(), std::vector<std::string>{makerPage});

  // This start fills the cache in the shared folder, which is all the following offline start has
  // to build from.
  StartMenu(server.Url(""));  // the next start has the network
  StartMenu(nobody.Url(""));  // and the one after does not again
  ASSERT_TRUE(Click("MoreGamesButton"));
  EXPECT_TRUE(Shown("MoreGamesWindow"));
  EXPECT_TRUE(Opened().empty());
  // When the random pick is this game itself no icon is shown, so a missing picture is accepted
  // only for that id.
  EXPECT_TRUE(Obj("PromoImage")->GetComponent<engine::Image>()->picture != nullptr ||
              handler->id == engine::ApplicationId(*world));
}

TEST_F(MoreGamesWindowTest, WithNoAdServerNothingIsAskedAndOurGamesOpensTheMakersPage) {
  StartMenu("");
  EXPECT_EQ(server.Hits("/promo/descriptor.json"), 0);
  ASSERT_TRUE(Click("MoreGamesButton"));
  EXPECT_FALSE(Shown("MoreGamesWindow"));
  EXPECT_EQ(Opened(), std::vector<std::string>{game::GameConstants::_MakerStorePage});
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(log.ErrorCount(), 0);
}

// The folder's two descriptors: this game among four, then a newer list of three.
TEST_F(MoreGamesWindowTest, TheServedListIsReplacedByItsNewerVersion) {
  const auto first = SelfCrossPromotionHandler::parseResponse(ReadFile(kPromo / "descriptor.json"));
  const auto second =
      SelfCrossPromotionHandler::parseResponse(ReadFile(kPromo / "descriptor-v2.json"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Version, 1);
  ASSERT_EQ(first->AppsCount, 4);
  EXPECT_GT(second->Version, first->Version);
  ASSERT_EQ(second->AppsCount, 3);
  int own = 0;
  // Default settings supply the app id here, the same one the menu runs with, as StartMenu doesn't
  // set it.
  for (const auto& item : first->Items) own += item.Id == engine::Settings().Get("app_id") ? 1 : 0;
  EXPECT_EQ(own, 1);

  StartMenu(server.Url(""));
  // Icon files are numbered from 0, so _3 belongs to the fourth game. The newer list ends at index
  // 2, and this file has to go.
  EXPECT_TRUE(fs::exists(folder / "SelfCrossPromo_3.png"));
  ServeDescriptor("descriptor-v2.json");
  StartMenu(server.Url(""));
  EXPECT_EQ(ReadFile(folder / "Vireo_SelfCrossPromo.json"),
            ReadFile(kPromo / "descriptor-v2.json"));
  EXPECT_FALSE(fs::exists(folder / "SelfCrossPromo_3.png"));
  // Files are named by position, not by game, so an icon kept from the old list would show under
  // the wrong title. Comparing bytes at each index catches that.
  for (int i = 0; i < 3; ++i) {
    const std::string icon = second->Items[static_cast<size_t>(i)].IconUrl;
    EXPECT_EQ(ReadFile(folder / ("SelfCrossPromo_" + std::to_string(i) + ".png")),
              ReadFile(kPromo / icon))
        << icon;
  }
  EXPECT_EQ(log.ErrorCount(), 0);
}

}  // namespace
