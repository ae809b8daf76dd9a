// The "More games" window's handler against a real HTTP server on 127.0.0.1: the list and
// icons downloaded, cached in a data folder of the test's own, replaced by newer versions, and
// shown with buttons that open the store.
#include "promo/self_cross_promotion_handler.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/app.h"
#include "platform/engine.h"
#include "platform/gl/png_file.h"
#include "platform/ui.h"
#include "promo/self_cross_promo_utils.h"
#include "support/http_server.h"

namespace {

namespace fs = std::filesystem;
using engine::Severity;
using game::SelfCrossPromotionHandler;
using testing_support::HttpServer;
using Utils = game::SelfCrossPromoUtils;

constexpr double kFrame = 1.0 / 60.0;
constexpr const char* kDetails = "https://play.google.com/store/apps/details?id=";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A PNG of one colour, as a server sends it.
std::string PngBytes(uint8_t red, uint8_t green, uint8_t blue, int width = 4, int height = 4) {
  engine::gl::RgbaImage image{width, height, {}};
  for (int i = 0; i < width * height; ++i)
    image.pixels.insert(image.pixels.end(), {red, green, blue, 255});
  const auto file =
      fs::path(testing::TempDir()) / ("promo_icon_" + std::to_string(getpid()) + ".png");
  std::string error;
  EXPECT_TRUE(engine::gl::WritePng(file, image, error)) << error;
  std::string bytes = ReadFile(file);
  fs::remove(file);
  return bytes;
}

struct App {
  std::string title;
  std::string icon;  // as the descriptor gives it
  std::string id;
};

std::string Descriptor(int version, const std::vector<App>& apps) {
  std::string json = "{\"Version\": " + std::to_string(version) + ", \"AppsList-Android\": [";
  for (size_t i = 0; i < apps.size(); ++i) {
    if (i > 0) json += ", ";
    json += "{\"AppTitle\": \"" + apps[i].title + "\", \"IconUrl\": \"" + apps[i].icon +
            "\", \"Id\": \"" + apps[i].id + "\"}";
  }
  return json + "]}";
}

// Games named after a letter, each with an icon "icons/<letter>.png".
std::vector<App> Games(const std::string& letters) {
  std::vector<App> apps;
  for (char c : letters) {
    const std::string s(1, c);
    apps.push_back({"Game " + s, "icons/" + s + ".png", "com.maker." + s});
  }
  return apps;
}

// Each letter's icon has a colour of its own, so the picture shown names the game.
uint8_t Shade(char letter) {
  return static_cast<uint8_t>(40 + 9 * (letter - 'A'));
}

class PromoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');  // parameterised names hold a slash
    folder = fs::path(testing::TempDir()) / ("promo-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    Utils::SetDataFolder(folder);
    SelfCrossPromotionHandler::_updatesChecked = false;
    engine::Random::InitState(7);
    for (char c = 'A'; c <= 'J'; ++c) ServeIcon(c, PngBytes(Shade(c), 10, 200));
  }
  void TearDown() override {
    if (HasFailure()) {
      for (const auto& line : log.lines())
        std::cerr << line.component << ": " << line.message << "\n";
    }
    world.reset();
    fs::remove_all(folder);
    Utils::SetDataFolder({});
  }

  void ServeIcon(char letter, std::string bytes, int status = 200) {
    server.Add("/promo/icons/" + std::string(1, letter) + ".png",
               HttpServer::Reply{std::move(bytes), status, "image/png"});
  }
  void Serve(const std::string& descriptor, int status = 200) {
    server.Add("/promo/descriptor.json", HttpServer::Reply{descriptor, status, "application/json"});
  }
  int DescriptorHits() const { return server.Hits("/promo/descriptor.json"); }
  int IconHits(char letter) const {
    return server.Hits("/promo/icons/" + std::string(1, letter) + ".png");
  }

  // The window as a scene lays it out, with its handler live beside it.
  SelfCrossPromotionHandler& Open(std::string address = {}) {
    if (!world) world = std::make_unique<engine::World>();
    auto& w = *world;
    auto& window = w.CreateObject("MoreGamesWindow");
    auto& image = w.CreateObject("PromoImage", &window).AddComponent<engine::Image>();
    auto& title = w.CreateObject("PromoTitle", &window).AddComponent<engine::Text>();
    auto& play = w.CreateObject("PlayBtn", &window).AddComponent<engine::Button>();
    auto& ok = w.CreateObject("OkBtn", &window).AddComponent<engine::Button>();
    window.SetActive(false);
    auto& h = w.CreateObject("SelfCrossPromotion").AddComponent<SelfCrossPromotionHandler>();
    h.logOn = true;
    h.configFileUrl = address.empty() ? server.Url("promo/descriptor.json") : address;
    h.window = &window;
    h.PromoImage = &image;
    h.PromoTitle = &title;
    h.PlayBtn = &play;
    h.OkBtn = &ok;
    handler = &h;
    return h;
  }

  // A start of the window in a new process: the world, and the flag of the one download.
  SelfCrossPromotionHandler& NextProcess() {
    world.reset();
    SelfCrossPromotionHandler::_updatesChecked = false;
    return Open();
  }

  // The window's scene loaded again in the same process.
  SelfCrossPromotionHandler& Reopen() {
    world->DestroyImmediate(*world->FindIncludingInactive("SelfCrossPromotion"));
    world->DestroyImmediate(*world->FindIncludingInactive("MoreGamesWindow"));
    return Open();
  }

  bool Busy() const {
    auto* h = handler.get();
    if (h == nullptr) return false;
    for (const char* name : {"DownloadJsonDescriptor", "updateMoreAppsPage", "updateUI",
                             "downloadImage", "downloadImage.wait"}) {
      if (h->IsRunning(name)) return true;
    }
    return false;
  }
  // Frames until the handler has nothing left to do (real time passes for the network).
  void Settle() {
    world->Frame(kFrame);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Busy() && std::chrono::steady_clock::now() < deadline) {
      world->Frame(kFrame);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(Busy()) << "the handler was still at work after 10 s";
  }

  // A line of the window's log, as printed: "SelfCrossPromo: " and the message.
  int Said(Severity severity, const std::string& text) const {
    int n = 0;
    for (const auto& line : log.lines()) {
      if (line.severity == severity &&
          (line.component + ": " + line.message).find(text) != std::string::npos) {
        ++n;
      }
    }
    return n;
  }

  fs::path Cache() const { return folder / "Vireo_SelfCrossPromo.json"; }
  fs::path Icon(int i) const { return folder / ("SelfCrossPromo_" + std::to_string(i) + ".png"); }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }

  // The red of the picture the window shows; -1 for none.
  int ShownShade() const {
    const auto& picture = handler->PromoImage->picture;
    return picture ? picture->rgba[0] : -1;
  }
  // Both buttons pressed as a player would: with the window up.
  std::vector<std::string> PressBoth() {
    world->app().openedAddresses.clear();
    EXPECT_TRUE(handler->ShowWindow());
    EXPECT_TRUE(handler->PlayBtn->Click());
    EXPECT_TRUE(handler->OkBtn->Click());
    return world->app().openedAddresses;
  }

  // With a list of `letters` downloaded and cached by an earlier process, its icons with it.
  void CachedFromAnEarlierProcess(const std::string& letters, int version = 1) {
    Serve(Descriptor(version, Games(letters)));
    Open();
    Settle();
    ASSERT_TRUE(fs::exists(Cache()));
    log.Clear();
  }

  engine::LogCapture log{engine::LogCapture::Echo::Silence};
  HttpServer server;
  fs::path folder;
  std::unique_ptr<engine::World> world;
  engine::Ref<SelfCrossPromotionHandler> handler;
};

// ---------------------------------------------------------------- the first start

TEST_F(PromoTest, AFirstStartDownloadsTheListAndEveryIconAndBuildsTheWindow) {
  const std::string descriptor = Descriptor(1, Games("ABC"));
  Serve(descriptor);
  auto& h = Open();
  EXPECT_FALSE(h.ShowWindow());  // nothing to show before the list is in
  Settle();

  EXPECT_EQ(ReadFile(Cache()), descriptor);  // as it came, byte for byte
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadFile(Icon(i)), PngBytes(Shade("ABC"[i]), 10, 200));
  EXPECT_EQ(Files(), (std::set<std::string>{"Vireo_SelfCrossPromo.json", "SelfCrossPromo_0.png",
                                            "SelfCrossPromo_1.png", "SelfCrossPromo_2.png"}));
  EXPECT_EQ(Said(Severity::Info, "SelfCrossPromo: Descriptor downloaded"), 1);
  EXPECT_EQ(Said(Severity::Info, "SelfCrossPromo: First time file load"), 1);
  EXPECT_EQ(Said(Severity::Info, "SelfCrossPromo: data path: " + Cache().string()), 1);
  EXPECT_EQ(log.ErrorCount(), 0);

  ASSERT_TRUE(h.ShowWindow());
  EXPECT_TRUE(h.window->activeSelf());
  const char picked = "ABC"[h.randomNumberofApps];
  EXPECT_EQ(h.id, std::string("com.maker.") + picked);
  EXPECT_EQ(h.PromoTitle->text(), std::string("Game ") + picked);
  EXPECT_TRUE(h.PromoImage->enabled());
  EXPECT_EQ(ShownShade(), Shade(picked));
  EXPECT_EQ(PressBoth(), std::vector<std::string>(2, kDetails + h.id));
  h.CloseWindow();
  EXPECT_FALSE(h.window->activeSelf());
}

TEST_F(PromoTest, NoNetworkOnTheFirstStartBuildsNothingAndTheNextProcessTriesAgain) {
  testing_support::RefusingPort nobody;
  auto& h = Open(nobody.Url("promo/descriptor.json"));
  Settle();
  EXPECT_EQ(Said(Severity::Error, "SelfCrossPromo: WWW error: "), 1);
  EXPECT_FALSE(h.ShowWindow());
  EXPECT_TRUE(Files().empty());

  // Later in the same process the server is there, but the one download was spent.
  Serve(Descriptor(1, Games("A")));
  Reopen();
  Settle();
  EXPECT_EQ(DescriptorHits(), 0);
  EXPECT_FALSE(handler->ShowWindow());

  NextProcess();
  Settle();
  EXPECT_EQ(DescriptorHits(), 1);
  EXPECT_TRUE(fs::exists(Cache()));
  EXPECT_TRUE(handler->ShowWindow());
}

// ---------------------------------------------------------------- later starts

TEST_F(PromoTest, ALaterStartInTheSameProcessBuildsFromTheCacheInItsFirstFrame) {
  CachedFromAnEarlierProcess("ABC");
  Serve(Descriptor(2, Games("DE")));  // newer, but nobody asks this process again
  auto& h = Reopen();
  world->Frame(kFrame);
  EXPECT_TRUE(h.windowReady());
  EXPECT_FALSE(Busy());
  Settle();
  EXPECT_EQ(DescriptorHits(), 1);
  for (char c : std::string("ABC")) EXPECT_EQ(IconHits(c), 1) << c;
  EXPECT_EQ(ReadFile(Cache()), Descriptor(1, Games("ABC")));
}

TEST_F(PromoTest, ASameVersionDownloadWritesNothingEvenWithAnotherList) {
  CachedFromAnEarlierProcess("ABC", 4);
  const auto before = fs::last_write_time(Cache());
  Serve(Descriptor(4, Games("DEFG")));
  auto& h = NextProcess();
  Settle();
  EXPECT_EQ(DescriptorHits(), 2);
  EXPECT_EQ(Said(Severity::Info, "SelfCrossPromo: Downloaded version is not new."), 1);
  EXPECT_EQ(ReadFile(Cache()), Descriptor(4, Games("ABC")));
  EXPECT_EQ(fs::last_write_time(Cache()), before);
  EXPECT_FALSE(fs::exists(Icon(3)));
  for (char c : std::string("DEFG")) EXPECT_EQ(IconHits(c), 0) << c;
  EXPECT_EQ(h.id.substr(0, 10), "com.maker.");
  EXPECT_NE(std::string("ABC").find(h.id.back()), std::string::npos);
}

struct Replacement {
  const char* name;
  std::string oldList, newList;
  std::set<std::string> iconsAfter;
};
void PrintTo(const Replacement& r, std::ostream* os) {
  *os << r.name;
}

class PromoReplacementTest : public PromoTest, public ::testing::WithParamInterface<Replacement> {};

// A newer list rewrites the cache and fetches every icon again (the games may have moved), and
// only icons past the end of the new list go.
TEST_P(PromoReplacementTest, ANewerListReplacesTheCacheAndRefetchesEveryIcon) {
  const auto& c = GetParam();
  CachedFromAnEarlierProcess(c.oldList);
  const std::string newer = Descriptor(2, Games(c.newList));
  Serve(newer);
  auto& h = NextProcess();
  Settle();
  EXPECT_EQ(ReadFile(Cache()), newer);
  std::set<std::string> icons = Files();
  icons.erase("Vireo_SelfCrossPromo.json");
  EXPECT_EQ(icons, c.iconsAfter);
  for (size_t i = 0; i < c.newList.size(); ++i) {
    const char letter = c.newList[i];
    EXPECT_EQ(ReadFile(Icon(static_cast<int>(i))), PngBytes(Shade(letter), 10, 200)) << i;
    // Once by the earlier process if it listed the game too, once by this one's forced build.
    const bool listedBefore = c.oldList.find(letter) != std::string::npos;
    EXPECT_EQ(IconHits(letter), listedBefore ? 2 : 1) << letter;
  }
  EXPECT_EQ(log.ErrorCount(), 0);
  EXPECT_NE(c.newList.find(h.id.back()), std::string::npos);
  EXPECT_EQ(ShownShade(), Shade(h.id.back()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PromoReplacementTest,
    ::testing::Values(
        Replacement{"FiveByThree",
                    "ABCDE",
                    "CAF",
                    {"SelfCrossPromo_0.png", "SelfCrossPromo_1.png", "SelfCrossPromo_2.png"}},
        Replacement{"ThreeByFive",
                    "ABC",
                    "EDCBA",
                    {"SelfCrossPromo_0.png", "SelfCrossPromo_1.png", "SelfCrossPromo_2.png",
                     "SelfCrossPromo_3.png", "SelfCrossPromo_4.png"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PromoTest, AForcedIconThatFailsKeepsTheIconCachedEarlierUnderItsIndex) {
  CachedFromAnEarlierProcess("ABC");
  // The newer list has D at index 2, whose icon cannot be had: C's stays in its place.
  Serve(Descriptor(2, Games("EFDG")));
  ServeIcon('D', "gone", 404);
  // A seed whose second draw picks index 2 of four: the first goes to the build from the cache.
  uint64_t seed = 1;
  for (;; ++seed) {
    engine::Random::InitState(seed);
    engine::Random::Range(0, 3);
    if (engine::Random::Range(0, 4) == 2) break;
  }
  engine::Random::InitState(seed);
  auto& h = NextProcess();
  Settle();
  EXPECT_EQ(Said(Severity::Error, "SelfCrossPromo: WWW error: HTTP 404"), 1);
  EXPECT_EQ(Said(Severity::Error, "SelfCrossPromo: Failded to load image"), 1);
  EXPECT_EQ(ReadFile(Icon(2)), PngBytes(Shade('C'), 10, 200));
  EXPECT_EQ(ReadFile(Icon(3)), PngBytes(Shade('G'), 10, 200));  // the list went on
  ASSERT_EQ(h.randomNumberofApps, 2);
  EXPECT_EQ(h.id, "com.maker.D");
  EXPECT_EQ(ShownShade(), Shade('C'));
}

TEST_F(PromoTest, AFailingDownloadLeavesTheCacheAndTheWindowAsTheyWere) {
  CachedFromAnEarlierProcess("AB");
  const auto cached = ReadFile(Cache());
  const auto icon = ReadFile(Icon(1));
  struct Case {
    const char* name;
    std::string body;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {"server error", "oops", 500, "SelfCrossPromo: WWW error: HTTP 500"},
      {"not a descriptor", "<html>", 200, "SelfCrossPromo: Error parsing downloaded descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    Serve(c.body, c.status);
    auto& h = NextProcess();
    Settle();
    EXPECT_EQ(Said(Severity::Error, c.error), 1);
    EXPECT_EQ(ReadFile(Cache()), cached);
    EXPECT_EQ(ReadFile(Icon(1)), icon);
    EXPECT_EQ(Files().size(), 3u);
    EXPECT_TRUE(h.ShowWindow());
    EXPECT_EQ(PressBoth().size(), 2u);
  }
}

// ---------------------------------------------------------------- the pick

TEST_F(PromoTest, AListOfOneAlwaysPicksThatOne) {
  CachedFromAnEarlierProcess("H");
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    engine::Random::InitState(seed);
    auto& h = Reopen();
    Settle();
    EXPECT_EQ(h.randomNumberofApps, 0);
    EXPECT_EQ(h.id, "com.maker.H");
    EXPECT_EQ(ShownShade(), Shade('H'));
  }
}

TEST_F(PromoTest, ThePickOfThisGameItselfShowsNoIconButStillOpensItsPage) {
  Serve(Descriptor(1, {{"Curbside", "icons/A.png", "com.example.kerb"}}));
  world = std::make_unique<engine::World>();
  world->settings().Set("app_id", "com.example.kerb");
  auto& h = Open();
  Settle();
  ASSERT_TRUE(h.ShowWindow());
  EXPECT_FALSE(h.PromoImage->enabled());
  EXPECT_EQ(PressBoth(), std::vector<std::string>(2, std::string(kDetails) + "com.example.kerb"));
}

// ---------------------------------------------------------------- what a bad list or file does

// Left in place, a cache that does not read would block the window and every download for
// good; set aside, the next download starts over.
TEST_F(PromoTest, AnUnreadableCacheIsSetAsideAndTheListDownloadedAgain) {
  const std::string damaged[] = {
      "{\"Version\": 1, \"AppsList-Android\": [{\"AppTitle\": \"Gam",  // cut off mid-write
      "{\"Version\": \"1\", \"AppsList-Android\": []}",
      "{\"Version\": 1, \"AppsList-Android\": {\"AppTitle\": \"A\"}}",
      "{\"Version\": 1, \"AppsList-Android\": [7]}",
      "[1, 2]",
  };
  const std::string descriptor = Descriptor(3, Games("AB"));
  Serve(descriptor);
  int n = 0;
  for (const auto& text : damaged) {
    SCOPED_TRACE(text);
    ++n;
    log.Clear();
    WriteFile(Cache(), text);
    auto& h = NextProcess();
    Settle();
    EXPECT_EQ(Said(Severity::Error, "SelfCrossPromo: Json parse error"), 1);
    EXPECT_EQ(Said(Severity::Error, "moved the unreadable Vireo_SelfCrossPromo.json aside"), 1);
    const std::string aside = n == 1 ? "Vireo_SelfCrossPromo.json.bad"
                                     : "Vireo_SelfCrossPromo.json.bad-" + std::to_string(n);
    EXPECT_EQ(ReadFile(folder / aside), text);  // kept for whoever wants to look
    EXPECT_EQ(DescriptorHits(), n);
    EXPECT_EQ(ReadFile(Cache()), descriptor);
    EXPECT_TRUE(h.ShowWindow());
  }
}

TEST_F(PromoTest, IconsLeftBesideACacheSetAsideAreFetchedAgain) {
  WriteFile(Cache(), "{");
  WriteFile(Icon(0), PngBytes(1, 2, 3));  // of some list nobody knows any more
  Serve(Descriptor(1, Games("B")));
  auto& h = Open();
  Settle();
  EXPECT_EQ(IconHits('B'), 1);
  EXPECT_EQ(ReadFile(Icon(0)), PngBytes(Shade('B'), 10, 200));
  EXPECT_EQ(ShownShade(), Shade('B'));
  EXPECT_EQ(h.id, "com.maker.B");
}

TEST_F(PromoTest, AWriteThatFailsLeavesTheOldFileWhole) {
  CachedFromAnEarlierProcess("AB");
  const auto cached = ReadFile(Cache());
  const auto icon = ReadFile(Icon(1));
  // Where each file is written before it replaces the old one: nothing can be written there.
  fs::create_directory(folder / "Vireo_SelfCrossPromo.json.part");
  Serve(Descriptor(2, Games("CD")));
  auto& h = NextProcess();
  Settle();
  EXPECT_EQ(Said(Severity::Error, "SelfCrossPromo: cannot write Vireo_SelfCrossPromo.json.part"),
            1);
  EXPECT_EQ(ReadFile(Cache()), cached);
  EXPECT_EQ(ReadFile(Icon(1)), icon);
  EXPECT_EQ(IconHits('C'), 0);  // the window stays on the list it has
  EXPECT_TRUE(h.ShowWindow());

  fs::remove(folder / "Vireo_SelfCrossPromo.json.part");
  fs::create_directory(folder / "SelfCrossPromo_1.png.part");
  NextProcess();
  Settle();
  EXPECT_EQ(ReadFile(Cache()), Descriptor(2, Games("CD")));
  EXPECT_EQ(ReadFile(Icon(0)), PngBytes(Shade('C'), 10, 200));
  EXPECT_EQ(ReadFile(Icon(1)), icon);  // B's, whole
  EXPECT_EQ(Said(Severity::Error, "SelfCrossPromo: cannot write SelfCrossPromo_1.png.part"), 1);
  EXPECT_EQ(Said(Severity::Error, "SelfCrossPromo: Failded to load image"), 1);
}

TEST_F(PromoTest, AnEmptyListShowsNoWindowUntilAListWithGamesComes) {
  const std::string empties[] = {
      "{\"Version\": 1, \"AppsList-Android\": []}",
      // Only the other platform's games.
      "{\"Version\": 1, \"AppsList-iOS\": [{\"AppTitle\": \"A\", \"IconUrl\": \"icons/A.png\", "
      "\"Id\": \"id1\"}]}",
  };
  for (const auto& empty : empties) {
    SCOPED_TRACE(empty);
    fs::remove(Cache());
    log.Clear();
    Serve(empty);
    auto& h = NextProcess();
    Settle();
    EXPECT_EQ(ReadFile(Cache()), empty);
    EXPECT_FALSE(h.ShowWindow());
    EXPECT_FALSE(h.window->activeSelf());
    EXPECT_EQ(IconHits('A'), 0);
    EXPECT_EQ(log.ErrorCount(), 0);
  }
  Serve(Descriptor(2, Games("A")));
  auto& h = NextProcess();
  Settle();
  EXPECT_TRUE(h.ShowWindow());
  EXPECT_EQ(h.id, "com.maker.A");
}

TEST_F(PromoTest, TheStorePageTakesTheIdAsAQueryValue) {
  struct Case {
    std::string id;
    std::string opened;
  };
  const Case cases[] = {
      {"com.maker.kerb_side", "com.maker.kerb_side"},
      {"com.maker.a&b=c", "com.maker.a%26b%3Dc"},
      {"com.maker.x#frag", "com.maker.x%23frag"},
      {"com maker two", "com%20maker%20two"},
  };
  int version = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Serve(Descriptor(version++, {{"Kerb", "icons/A.png", c.id}}));
    NextProcess();
    Settle();
    EXPECT_EQ(PressBoth(), std::vector<std::string>(2, kDetails + c.opened));
  }
}

// One press is one store page, however often the window was built.
TEST_F(PromoTest, ARebuildReplacesWhatTheButtonsDo) {
  CachedFromAnEarlierProcess("A");
  Serve(Descriptor(2, Games("B")));
  auto& h = NextProcess();
  Settle();
  ASSERT_EQ(h.id, "com.maker.B");  // built from the cache, then again from the newer list
  EXPECT_EQ(PressBoth(), std::vector<std::string>(2, std::string(kDetails) + "com.maker.B"));
}

TEST_F(PromoTest, AnIconThatIsNoPictureTheGameCanShowGivesNoSpriteAndOneErrorLine) {
  const std::string png = PngBytes(200, 10, 10);
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;
  };
  const Case cases[] = {
      {"another format", std::string("GIF89a\x01\x00\x01\x00", 10), "not a readable PNG"},
      {"truncated", png.substr(0, png.size() / 2), "not a readable PNG"},
      {"empty", "", "not a readable PNG"},
      {"too wide", PngBytes(1, 2, 3, 4097, 1), "larger than 4096 x 4096"},
  };
  int version = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A first start each time: nothing built from the case before.
    for (const auto& name : Files()) fs::remove(folder / name);
    log.Clear();
    ServeIcon('A', c.bytes);
    Serve(Descriptor(version++, Games("A")));
    auto& h = NextProcess();
    Settle();
    EXPECT_EQ(ReadFile(Icon(0)), c.bytes);  // kept as it came, whatever it is
    ASSERT_TRUE(h.ShowWindow());
    EXPECT_TRUE(h.PromoImage->enabled());
    EXPECT_EQ(h.PromoImage->picture, nullptr);
    EXPECT_EQ(log.ErrorCount(), 1);
    EXPECT_EQ(
        Said(Severity::Error, std::string("SelfCrossPromo: no icon from SelfCrossPromo_0.png: ")),
        1);
    EXPECT_EQ(Said(Severity::Error, c.why), 1);
    EXPECT_EQ(PressBoth().size(), 2u);
  }
}

// ---------------------------------------------------------------- reading the descriptor

TEST(PromoDescriptorTest, TheListOfThisPlatformIsReadInOrderAndTheRestIgnored) {
  const auto desc = SelfCrossPromotionHandler::parseResponse(R"({
    "Version": 5.0, "Extra": {"x": 1},
    "AppsList-iOS": [{"AppTitle": "I", "IconUrl": "i.png", "Id": "id9"}],
    "AppsList-Android": [
      {"AppTitle": "Night Bus", "IconUrl": "http://h/n.png", "Id": "com.m.bus", "Rank": 2},
      {"Id": "com.m.bare"}
    ]})");
  ASSERT_TRUE(desc);
  EXPECT_EQ(desc->Version, 5);
  ASSERT_EQ(desc->AppsCount, 2);
  ASSERT_EQ(desc->Items.size(), 2u);
  EXPECT_EQ(desc->Items[0].AppTitle, "Night Bus");
  EXPECT_EQ(desc->Items[0].IconUrl, "http://h/n.png");
  EXPECT_EQ(desc->Items[0].Id, "com.m.bus");
  // Keys an entry lacks read as empty.
  EXPECT_EQ(desc->Items[1].AppTitle, "");
  EXPECT_EQ(desc->Items[1].IconUrl, "");
  EXPECT_EQ(desc->Items[1].Id, "com.m.bare");
}

TEST(PromoDescriptorTest, WhatIsNoDescriptorSaysSoOnce) {
  engine::LogCapture log;
  const char* texts[] = {
      "",
      "null",
      "{\"Version\": 2.5}",
      "{\"AppsList-Android\": []}",
      "{\"Version\": 1e30}",
      "{\"Version\": 1, \"AppsList-Android\": [{\"AppTitle\": 3}]}",
      "{\"Version\": 1} {}",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    log.Clear();
    EXPECT_FALSE(SelfCrossPromotionHandler::parseResponse(text));
    EXPECT_EQ(log.Count(Severity::Error, "Json parse error"), 1);
  }
}

TEST(PromoAddressTest, IconAddressesResolveAgainstTheDescriptorsAddress) {
  const std::string base = "http://127.0.0.1:8765/house/promo/descriptor.json?v=1";
  struct Case {
    const char* reference;
    const char* resolved;
  };
  const Case cases[] = {
      {"icons/a.png", "http://127.0.0.1:8765/house/promo/icons/a.png"},
      {"./icons/a.png?size=2", "http://127.0.0.1:8765/house/promo/icons/a.png?size=2"},
      {"../creatives/b.png", "http://127.0.0.1:8765/house/creatives/b.png"},
      {"../../../../c.png", "http://127.0.0.1:8765/c.png"},
      {"/d.png", "http://127.0.0.1:8765/d.png"},
      {"//cdn.example/e.png", "http://cdn.example/e.png"},
      {"https://cdn.example/f.png", "https://cdn.example/f.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utils::ResolveAddress(base, c.reference), c.resolved) << c.reference;
  }
}

}  // namespace
