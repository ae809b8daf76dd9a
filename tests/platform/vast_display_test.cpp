// The VAST display network against the house ads and small documents served on 127.0.0.1:
// banners and interstitials load, show, take presses and track once; failures say why and tell
// the ad's error address; a tracking server that never answers costs the game nothing; and the
// window draws the adverts where they belong.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "game/game_constants.h"
#include "platform/ads.h"
#include "platform/ads/vast_display.h"
#include "platform/app.h"
#include "platform/engine.h"
#include "platform/gl/gl_renderer.h"
#include "platform/gl/png_file.h"
#include "platform/render.h"
#include "platform/sdl/window.h"
#include "platform/ui.h"
#include "scenes/scenes.h"
#include "support/frames.h"
#include "support/http_server.h"

namespace {

namespace fs = std::filesystem;
using engine::AdLayer;
using engine::AdPosition;
using engine::AdRect;
using engine::AdSize;
using engine::VastDisplayAds;
using testing_support::HttpServer;
using testing_support::kFrame;
using testing_support::RawListener;
using Journal = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// InlineDocument writes this as the click-through of both its creatives, and tests compare it with
// openedAddresses. The house banner and interstitial tests expect the same address, so those
// documents in the ads folder must name this page too.
constexpr const char* kStorePage =
    "https://play.google.com/store/apps/details?id=com.curbside.game";

// Binary mode keeps PNG bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error, so a wrong path shows up later, as a failed load or a bad picture.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A PNG of one colour, or of two colours side by side (left half, right half).
std::string PngBytes(int width, int height, std::array<uint8_t, 3> left,
                     std::array<uint8_t, 3> right) {
  // The pixels are RGBA, four bytes each, row by row, which is the layout At reads back further
  // down.
  engine::gl::RgbaImage image{width, height, {}};
  image.pixels.reserve(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The split is width / 2 rounded down: at 960 wide, columns 0 to 479 are left and 480 to 959
      // are right. With an odd width the extra column goes to the right half.
      const auto& c = x < width / 2 ? left : right;
      image.pixels.insert(image.pixels.end(), {c[0], c[1], c[2], 255});
    }
  }
  // The picture goes through a temporary file because WritePng takes a path. The process id in the
  // name keeps test processes running side by side from writing over one another's file; within
  // one process the name is used again after the remove below.
  const fs::path file =
      fs::temp_directory_path() / ("curbside-vast-display-" + std::to_string(::getpid()) + ".png");
  std::string error;
  // A failed write is recorded against the test but does not stop the function: the caller still
  // gets whatever bytes could be read, possibly none.
  EXPECT_TRUE(engine::gl::WritePng(file, image, error)) << error;
  std::string bytes = ReadBytes(file);
  fs::remove(file);
  return bytes;
}

// A picture that takes a while to decode: every byte differs from its neighbours.
std::string NoisyPngBytes(int width, int height) {
  engine::gl::RgbaImage image{width, height, {}};
  image.pixels.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    // From one index to the next the kept byte moves on by 187 or 188 modulo 256, so two
    // neighbours cannot be equal: indexes 0, 1, 2 give 0, 187, 119. Alpha is noise as well.
    image.pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  }
  const fs::path file =
      fs::temp_directory_path() / ("curbside-vast-noise-" + std::to_string(::getpid()) + ".png");
  std::string error;
  EXPECT_TRUE(engine::gl::WritePng(file, image, error)) << error;
  std::string bytes = ReadBytes(file);
  fs::remove(file);
  return bytes;
}

// An inline ad offering one image for a 320x50 banner and the same file for a full screen,
// with its error, impression, view and click addresses; `extra` goes into each creative.
std::string InlineDocument(const std::string& image, const std::string& type = "image/png",
                           const std::string& tracking = "../track/event?e=EVENT&ad=fixture") {
  // Builds one tracking address: the first EVENT in the pattern becomes the event's name, so the
  // default gives ../track/event?e=click&ad=fixture for a click. A pattern without EVENT is used
  // unchanged for all the events.
  auto track = [&](const std::string& event) {
    std::string address = tracking;
    if (const size_t at = address.find("EVENT"); at != std::string::npos) {
      address.replace(at, 5, event);
    }
    return "<![CDATA[" + address + "]]>";
  };
  // Both creatives share this one resource, so a wrong type or a missing image breaks the banner
  // and the interstitial alike. That is what lets LoadFailure run one document for both kinds.
  const std::string resource =
      "<StaticResource creativeType=\"" + type + "\"><![CDATA[" + image + "]]></StaticResource>";
  // The relative addresses count from the document's own place: from /vast/fixture.xml,
  // ../track/event is /track/event, where AdServer listens. In the error address the first ]
  // closes the [ERRORCODE] placeholder and the following ]]> ends the CDATA, so the three brackets
  // in a row are all needed.
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<VAST version="4.2">
  <Ad id="fixture"><InLine>
    <AdSystem>test</AdSystem>
    <Error><![CDATA[../track/event?e=error&ad=fixture&code=[ERRORCODE]]]></Error>
    <Impression>)" +
         track("impression") + R"(</Impression>
    <Creatives>
      <Creative><NonLinearAds><NonLinear width="320" height="50">)" +
         resource + R"(<NonLinearClickThrough><![CDATA[)" + kStorePage +
         R"(]]></NonLinearClickThrough>
        <NonLinearClickTracking>)" +
         track("click") + R"(</NonLinearClickTracking>
      </NonLinear></NonLinearAds></Creative>
      <Creative><CompanionAds><Companion width="1280" height="720">)" +
         resource + R"(<TrackingEvents><Tracking event="creativeView">)" + track("creativeView") +
         R"(</Tracking></TrackingEvents>
        <CompanionClickThrough><![CDATA[)" +
         kStorePage + R"(]]></CompanionClickThrough>
        <CompanionClickTracking>)" +
         track("click") + R"(</CompanionClickTracking>
      </Companion></CompanionAds></Creative>
    </Creatives>
  </InLine></Ad>
</VAST>)";
}

// Has an error address but no impression or view, so a hit naming "wrapper" can come from a
// failure alone. The tag may be relative: from /vast/fixture.xml, "inner.xml" is /vast/inner.xml,
// and "fixture.xml" makes the wrapper point at itself.
std::string WrapperDocument(const std::string& adTag) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<VAST version="4.2"><Ad id="wrapper"><Wrapper>
  <AdSystem>test</AdSystem>
  <Error><![CDATA[../track/event?e=error&ad=wrapper&code=[ERRORCODE]]]></Error>
  <VASTAdTagURI><![CDATA[)" +
         adTag + R"(]]></VASTAdTagURI>
</Wrapper></Ad></VAST>)";
}

// The house-ad folder served as scripts/serve-ads serves it, and small documents a test adds,
// with every tracking hit written down as "EVENT AD" or "error AD CODE".
class AdServer {
 public:
  AdServer() {
    // Paths are kept relative to the ads folder: ads/creatives/banner_320x50.png is served as
    // /creatives/banner_320x50.png. This matters because the documents reach their images by
    // relative addresses.
    const fs::path folder = engine::AssetFolder() / "ads";
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      // Videos get no route, so a request for one would not be answered with a file.
      if (!entry.is_regular_file() || entry.path().extension() == ".mp4") continue;
      const std::string path = "/" + fs::relative(entry.path(), folder).generic_string();
      server.Add(path, ReadBytes(entry.path()));
    }
    // A hit on ?e=error&ad=fixture&code=303 is written "error fixture 303"; without a code it is
    // just "impression house-banner". Tests compare these lines whole, so the order of the words
    // and the single spaces matter.
    server.Add("/track/event", [this](const httplib::Request& req, httplib::Response& res) {
      std::string hit = req.get_param_value("e") + " " + req.get_param_value("ad");
      if (req.has_param("code")) hit += " " + req.get_param_value("code");
      {
        // The handler runs on the server's threads while the test reads on its own. The line is
        // put together before the lock, which is held just for the push.
        std::lock_guard lock(mutex_);
        hits_.push_back(std::move(hit));
      }
      res.set_content("", "text/plain");
    });
  }

  // The server's threads write to the hits: they stop before the hits go.
  ~AdServer() { server.Stop(); }
  // The route's handler holds this object's address, so a copy or a move would leave it writing
  // into the wrong object.
  AdServer(const AdServer&) = delete;
  AdServer& operator=(const AdServer&) = delete;

  // Hands out a copy taken under the lock, so a caller can sort or walk it while more hits come
  // in.
  Journal hits() const {
    std::lock_guard lock(mutex_);
    return hits_;
  }
  // Matches the whole line, not a part of it: "impression house-banner" does not count "click
  // house-banner-320x50".
  int Count(const std::string& hit) const {
    const Journal all = hits();
    return static_cast<int>(std::count(all.begin(), all.end(), hit));
  }

  // Public so that tests can add their own documents. Being declared first it is destroyed last,
  // after the mutex and the hits, which is why the destructor has to stop it by hand.
  HttpServer server;

 private:
  mutable std::mutex mutex_;
  Journal hits_;
};

// Gives one frame's input to the world the way a back-end does.
class Feed final : public engine::WorldSystem {
 public:
  // What the coming frame's input should be; empty means no input.
  std::function<void(engine::Input&)> next;
  void PollInput(engine::World& world) override {
    // The function is taken out before it runs, so a press is given in one frame and not again in
    // the frames after it.
    if (next) std::exchange(next, nullptr)(world.input());
  }
};

// Writes the ad's callbacks into a journal in the order they come, so one comparison checks both
// what was heard and in what order. The callbacks hold a reference to the journal, which must
// outlive the last of them. Two ads may share one journal.
void Listen(engine::DisplayAd& ad, Journal& events) {
  auto& l = ad.listeners();
  l.onLoaded = [&events] { events.push_back("Loaded"); };
  l.onFailedToLoad = [&events](const std::string& m) { events.push_back("FailedToLoad: " + m); };
  l.onOpening = [&events] { events.push_back("Opening"); };
  l.onClosed = [&events] { events.push_back("Closed"); };
  l.onLeftApplication = [&events] { events.push_back("LeftApplication"); };
}

// Compares exactly, with no tolerance: the rectangles expected here are whole canvas units, or
// come from the same CloseButtonRect call.
bool SameRect(const AdRect& a, const AdRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string Show(const AdRect& r) {
  return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
         ", " + std::to_string(r.height) + "}";
}

// A world with the VAST display network pointed at the test's ad server.
class VastDisplayTest : public ::testing::Test {
 protected:
  // The settings go in before the network is made and initialised. The feed is added last but is a
  // plain member, not owned by the world, so the destructor takes it out again while both still
  // exist.
  VastDisplayTest() {
    world.settings().Set("ad_server", ads.server.Url("/"));
    world.settings().Set("web_transfer_timeout", "3");
    auto network = std::make_unique<VastDisplayAds>(world);
    // The pointer is taken before ownership moves to the world. It stays good as long as the world
    // keeps this network; a test that sets another one should not use `display` afterwards.
    display = network.get();
    world.SetDisplayAds(std::move(network));
    world.AddSystem(&feed);
    display->Initialize("com.curbside.game");
  }
  ~VastDisplayTest() override { world.RemoveSystem(&feed); }

  // Steps frames in real time until `done`, or `seconds` have passed.
  bool RunUntil(const std::function<bool()>& done, double seconds = 5) {
    // The condition is looked at before the first frame, so one that already holds steps nothing.
    // Each turn moves the game on by kFrame whatever real time it took, so an open interstitial's
    // clock runs on while a test waits here.
    const auto start = Clock::now();
    while (!done()) {
      if (std::chrono::duration<double>(Clock::now() - start).count() > seconds) return false;
      world.Frame(kFrame);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Real time for anything more to come in that should not.
  void Settle(double seconds = 0.3) {
    // The condition is never met, so the frames run for the full time. Used before checking that a
    // list of hits is complete, to give a doubled hit the chance to show itself.
    RunUntil([] { return false; }, seconds);
  }
  // Real seconds `frame` took.
  static double Timed(const std::function<void()>& frame) {
    const auto start = Clock::now();
    frame();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
  // True means that something was heard, be it a load or a failure. Callers compare the journal
  // straight afterwards to tell which.
  bool LoadedOrFailed(const Journal& events) {
    return RunUntil([&] { return !events.empty(); });
  }

  // A click at canvas point (x, y); returns how many clicks the game still saw.
  size_t Click(float x, float y) {
    // The point is in canvas units, not pixels.
    feed.next = [x, y](engine::Input& input) { input.Click({x, y}); };
    world.Frame(kFrame);
    // What is left after the adverts had their turn: 0 means an advert took the press, 1 that it
    // went through to the game. The frame also moves game time on, which counts against an
    // interstitial's first second.
    return world.input().clicksThisFrame().size();
  }
  void Back() {
    // Escape is the key that stands for Back.
    feed.next = [](engine::Input& input) { input.PressKey(engine::Key::Escape); };
    world.Frame(kFrame);
    // Let go by hand, because the feed gives input for one frame and would otherwise leave the key
    // held down into the next Back.
    world.input().ReleaseKey(engine::Key::Escape);
  }
  std::vector<AdLayer> Layers() const { return world.adLayers(); }

  // Members are destroyed from the bottom up, so the world goes while the ad server and the feed
  // still exist, and the log, made first, outlasts them all.
  engine::LogCapture log;
  AdServer ads;
  Feed feed;
  engine::World world;
  VastDisplayAds* display = nullptr;
};

// --- banners

struct BannerCase {
  const char* name;
  AdSize size;
  AdPosition position;
  AdRect rect;  // where it sits on the canvas, at its creative's size
  // At this size one canvas unit is one pixel. The canvas stays 720 units high: 1080 pixels give a
  // scale of 1.5, and 2400 / 1.5 makes it 1600 wide.
  int screenWidth = 1280;
  int screenHeight = 720;
};

class BannerPlacement : public VastDisplayTest, public ::testing::WithParamInterface<BannerCase> {};

// Loads one house banner for each size and checks where its layer lands. The unit is the same each
// time, so the size alone must choose the creative.
TEST_P(BannerPlacement, TheCreativeOfItsSizeSitsAtItsPosition) {
  const BannerCase& c = GetParam();
  // Set before the banner is made, so the placement works with this screen and not the default
  // one.
  world.app().screenWidth = c.screenWidth;
  world.app().screenHeight = c.screenHeight;
  Journal events;
  auto banner = display->CreateBanner("curbside-banner", c.size, c.position);
  Listen(*banner, events);
  banner->Load();
  ASSERT_TRUE(LoadedOrFailed(events));
  ASSERT_EQ(events, (Journal{"Loaded"}));
  const auto layers = Layers();
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_TRUE(SameRect(layers[0].rect, c.rect)) << Show(layers[0].rect);
  ASSERT_NE(layers[0].picture, nullptr);
  // The picture must be as large as the space it fills: a creative of another size stretched to
  // fit would pass the rectangle check above but fail here.
  EXPECT_EQ(layers[0].picture->width, static_cast<int>(c.rect.width));
  EXPECT_EQ(layers[0].picture->height, static_cast<int>(c.rect.height));
  EXPECT_FALSE(layers[0].fullScreen);
  EXPECT_TRUE(layers[0].button.empty());
}

// The expected places follow from the canvas and the creative: centred across is (1280 - 320) / 2
// = 480, and the bottom is 720 - 50 = 670. The rectangle in the middle is at (1280 - 300) / 2 =
// 490 and (720 - 250) / 2 = 235, and the right edge for the leaderboard is 1280 - 728 = 552. On
// the 1600 unit canvas the centre moves to (1600 - 320) / 2 = 640.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BannerPlacement,
    ::testing::Values(
        BannerCase{"StandardAtTheBottom", AdSize::Banner, AdPosition::Bottom, {480, 670, 320, 50}},
        BannerCase{"SmartAtTheTop", AdSize::SmartBanner, AdPosition::Top, {0, 0, 1280, 50}},
        BannerCase{"MediumRectangleInTheCentre",
                   AdSize::MediumRectangle,
                   AdPosition::Center,
                   {490, 235, 300, 250}},
        BannerCase{"IabBottomLeft", AdSize::IABBanner, AdPosition::BottomLeft, {0, 660, 468, 60}},
        BannerCase{
            "LeaderboardTopRight", AdSize::Leaderboard, AdPosition::TopRight, {552, 0, 728, 90}},
        BannerCase{"StandardTopLeft", AdSize::Banner, AdPosition::TopLeft, {0, 0, 320, 50}},
        BannerCase{
            "StandardBottomRight", AdSize::Banner, AdPosition::BottomRight, {960, 670, 320, 50}},
        // 2400 x 1080 pixels: the canvas is 1600 x 720 units.
        BannerCase{"StandardAtTheBottomOfAWideScreen",
                   AdSize::Banner,
                   AdPosition::Bottom,
                   {640, 670, 320, 50},
                   2400,
                   1080}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(VastDisplayTest, ABannerShowsItselfTracksOnceAndTakesOnlyPressesOnItself) {
  Journal events;
  auto banner = display->CreateBanner("curbside-banner", AdSize::Banner, AdPosition::Bottom);
  Listen(*banner, events);
  banner->Load();
  // Callbacks come from a later frame, so a game can call Load and then go on setting itself up
  // without being called back halfway.
  EXPECT_TRUE(events.empty()) << "nothing is heard from inside the call";
  EXPECT_TRUE(Layers().empty());
  ASSERT_TRUE(LoadedOrFailed(events));
  ASSERT_EQ(events, (Journal{"Loaded"}));
  // Waiting for the impression before pressing fixes the order of the two hits, which the full
  // comparison further down relies on.
  ASSERT_TRUE(RunUntil([&] { return ads.Count("impression house-banner") > 0; }));

  // A press on it opens the store page, once per press; its click tracking goes once.
  EXPECT_EQ(Click(640, 695), 0u);
  // One press gives both events, in this order.
  EXPECT_EQ(events, (Journal{"Loaded", "Opening", "LeftApplication"}));
  EXPECT_EQ(world.app().openedAddresses, (Journal{kStorePage}));
  // One unit inside the banner's top left corner at (480, 670); further down, x = 479 is one unit
  // outside its left edge.
  EXPECT_EQ(Click(481, 671), 0u);
  EXPECT_EQ(world.app().openedAddresses.size(), 2u);
  ASSERT_TRUE(RunUntil([&] { return ads.Count("click house-banner-320x50") > 0; }));

  // Anywhere else the game has the press.
  EXPECT_EQ(Click(640, 300), 1u);
  EXPECT_EQ(Click(479, 695), 1u);

  // Hidden it is off screen and takes nothing; shown again it is the same showing.
  banner->Hide();
  EXPECT_TRUE(Layers().empty());
  EXPECT_EQ(Click(640, 695), 1u);
  banner->Show();
  EXPECT_EQ(Layers().size(), 1u);
  Settle();
  // Two presses and a hide and show have gone by, and there is still one impression and one click
  // hit. The wait before it would have let a second one arrive.
  EXPECT_EQ(ads.hits(), (Journal{"impression house-banner", "click house-banner-320x50"}));

  banner->Destroy();
  EXPECT_TRUE(Layers().empty());
  EXPECT_EQ(Click(640, 695), 1u);
  // Neither hiding nor destroying a banner sends Closed.
  EXPECT_EQ(events,
            (Journal{"Loaded", "Opening", "LeftApplication", "Opening", "LeftApplication"}));
}

TEST_F(VastDisplayTest, ABannerTheGameLetGoOfStaysOnScreenUntilDestroyed) {
  Journal events;
  auto first = display->CreateBanner("curbside-banner", AdSize::Banner, AdPosition::Top);
  Listen(*first, events);
  first->Load();
  // Watches the banner without keeping it alive. After the reset below, the network's own
  // reference is what holds it, while its load is still under way.
  std::weak_ptr<engine::BannerAd> weakFirst = first;
  first.reset();
  auto second = display->CreateBanner("curbside-banner", AdSize::Banner, AdPosition::Bottom);
  Listen(*second, events);
  second->Load();
  ASSERT_TRUE(RunUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (Journal{"Loaded", "Loaded"}));
  ASSERT_EQ(Layers().size(), 2u);
  // The layers come in the order the banners were made: the top one at y = 0, then the bottom one
  // at 720 - 50 = 670.
  EXPECT_EQ(Layers()[0].rect.y, 0);
  EXPECT_EQ(Layers()[1].rect.y, 670);
  ASSERT_FALSE(weakFirst.expired());
  // Once hidden nobody can bring it back: the network lets it go.
  weakFirst.lock()->Hide();
  world.Frame(kFrame);
  EXPECT_TRUE(weakFirst.expired());
  EXPECT_EQ(Layers().size(), 1u);
}

// --- interstitials

TEST_F(VastDisplayTest, AnInterstitialCoversTheScreenClosesAfterASecondAndShowsOnce) {
  Journal events;
  auto ad = display->CreateInterstitial("curbside-interstitial");
  Listen(*ad, events);
  // Such an early show is not remembered either: once the load is done there is still no layer.
  ad->Show();  // not loaded yet: nothing
  ad->Load();
  EXPECT_FALSE(ad->IsLoaded());
  ASSERT_TRUE(LoadedOrFailed(events));
  ASSERT_EQ(events, (Journal{"Loaded"}));
  EXPECT_TRUE(ad->IsLoaded());
  EXPECT_TRUE(Layers().empty()) << "loaded is not shown";

  ad->Show();
  world.Frame(kFrame);
  EXPECT_EQ(events, (Journal{"Loaded", "Opening"}));
  // Showing uses the ad up at once, not when it is closed.
  EXPECT_FALSE(ad->IsLoaded());
  auto layers = Layers();
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_TRUE(layers[0].fullScreen);
  EXPECT_TRUE(SameRect(layers[0].rect, {0, 0, 1280, 720})) << Show(layers[0].rect);
  ASSERT_NE(layers[0].picture, nullptr);
  EXPECT_EQ(layers[0].picture->width, 1280);
  EXPECT_TRUE(layers[0].button.empty());

  // Before the second is up neither the close button's place nor Back closes it, and the
  // game hears none of it.
  const AdRect close = VastDisplayAds::CloseButtonRect(1280, 720);
  // The picture covers this spot too, so the press could have counted as one on the advert. It is
  // swallowed instead, as the empty list of opened addresses confirms.
  EXPECT_EQ(Click(close.x + close.width / 2, close.y + close.height / 2), 0u);
  Back();
  EXPECT_EQ(Layers().size(), 1u);
  EXPECT_TRUE(world.app().openedAddresses.empty());
  testing_support::StepSeconds(world, 0.88);  // about 0.93 s on screen now
  ASSERT_EQ(Layers().size(), 1u);
  EXPECT_TRUE(Layers()[0].button.empty());
  // The frame after Show and the two presses took about 0.05 s before the 0.88 s step. This one
  // carries the total from about 0.93 s to 1.03 s, so the button must come between the two checks.
  testing_support::StepSeconds(world, 0.1);
  layers = Layers();
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].button, "Close");
  EXPECT_TRUE(SameRect(layers[0].buttonRect, close));

  // A press on the picture goes to the store and leaves it open.
  EXPECT_EQ(Click(400, 500), 0u);
  EXPECT_EQ(world.app().openedAddresses, (Journal{kStorePage}));
  EXPECT_EQ(Layers().size(), 1u);
  // Just inside the button's corner, over the picture: the button has the press, and the journal
  // below shows no second LeftApplication.
  EXPECT_EQ(Click(close.x + 1, close.y + 1), 0u);
  EXPECT_TRUE(Layers().empty());
  EXPECT_EQ(events, (Journal{"Loaded", "Opening", "LeftApplication", "Closed"}));

  // Shown once: a second show needs a new load.
  ad->Show();
  world.Frame(kFrame);
  EXPECT_TRUE(Layers().empty());
  EXPECT_EQ(events.size(), 4u);
  // Waits for at least three hits, then a little longer, then asks for exactly three, so both a
  // missing hit and an extra one are caught.
  ASSERT_TRUE(RunUntil([&] { return ads.hits().size() >= 3; }));
  Settle();
  const Journal hits = ads.hits();
  // Counted by name and not compared as a list, so the order in which the hits arrive does not
  // matter.
  EXPECT_EQ(std::count(hits.begin(), hits.end(), "impression house-interstitial-modes"), 1);
  EXPECT_EQ(std::count(hits.begin(), hits.end(), "creativeView house-interstitial-modes"), 1);
  EXPECT_EQ(std::count(hits.begin(), hits.end(), "click house-interstitial-modes"), 1);
  EXPECT_EQ(hits.size(), 3u);

  // Loaded again it is a new showing, tracked again.
  ad->Load();
  // Four events were heard before this load, so the fifth is its answer.
  ASSERT_TRUE(RunUntil([&] { return events.size() == 5; }));
  EXPECT_EQ(events.back(), "Loaded");
  ad->Show();
  ASSERT_TRUE(RunUntil([&] { return ads.Count("impression house-interstitial-modes") == 2; }));
}

TEST_F(VastDisplayTest, BackClosesAWrappedInterstitialAfterTheSecondAndBothTrack) {
  Journal events;
  auto ad = display->CreateInterstitial("curbside-interstitial-wrapped");
  Listen(*ad, events);
  ad->Load();
  ASSERT_TRUE(LoadedOrFailed(events));
  ASSERT_EQ(events, (Journal{"Loaded"}));
  ad->Show();
  // Past the one second during which Back is ignored.
  testing_support::StepSeconds(world, 1.05);
  Back();
  EXPECT_TRUE(Layers().empty());
  // Closed without a press on the picture, so there is no LeftApplication and no click hit below.
  EXPECT_EQ(events, (Journal{"Loaded", "Opening", "Closed"}));
  ASSERT_TRUE(RunUntil([&] { return ads.hits().size() >= 4; }));
  Settle();
  Journal hits = ads.hits();
  // Four hits, two for the wrapper and two for the ad inside it, may arrive in any order. Sorting
  // makes one comparison enough.
  std::sort(hits.begin(), hits.end());
  EXPECT_EQ(hits, (Journal{"creativeView house-interstitial-garage", "creativeView house-wrapper",
                           "impression house-interstitial-garage", "impression house-wrapper"}));
}

TEST_F(VastDisplayTest, AnInterstitialOfAnotherShapeIsLetterboxed) {
  // The unit's name picks the document: "square" is fetched from /vast/square.xml. The document
  // calls its creative 1280x720, but the file is 360x360, and the placement has to follow the
  // file.
  ads.server.Add("/vast/square.xml", InlineDocument("../creatives/square.png"));
  ads.server.Add("/creatives/square.png", PngBytes(360, 360, {200, 0, 0}, {0, 0, 200}));
  Journal events;
  auto ad = display->CreateInterstitial("square");
  Listen(*ad, events);
  ad->Load();
  ASSERT_TRUE(LoadedOrFailed(events));
  ASSERT_EQ(events, (Journal{"Loaded"}));
  ad->Show();
  world.Frame(kFrame);
  const auto layers = Layers();
  ASSERT_EQ(layers.size(), 1u);
  // The square grows to the full height of 720, which leaves (1280 - 720) / 2 = 280 units of bar
  // on each side.
  EXPECT_TRUE(SameRect(layers[0].rect, {280, 0, 720, 720})) << Show(layers[0].rect);
  // The bars are the advert's too, but no way to the store.
  EXPECT_EQ(Click(100, 400), 0u);
  // x = 100 is in the left bar, which ends at 280; the press at x = 300 below is on the picture
  // and does open the store.
  EXPECT_TRUE(world.app().openedAddresses.empty());
  EXPECT_EQ(Click(300, 400), 0u);
  EXPECT_EQ(world.app().openedAddresses.size(), 1u);
}

// --- failures

struct FailureCase {
  const char* name;
  std::function<void(HttpServer&)> serve;  // what the server has besides the house ads
  const char* message;                     // part of the failure message
  const char* errorHit;                    // the error address's hit, "" for none
  // When null the setting is left alone; just one case needs a small cap.
  const char* imageCap = nullptr;          // web_cap_image for the case
};

enum class Kind { Banner, Interstitial };

class LoadFailure : public VastDisplayTest,
                    public ::testing::WithParamInterface<std::tuple<FailureCase, Kind>> {};

// Runs a broken document through a load and checks three things: one FailedToLoad with the right
// words, one hit on the right error address, and nothing on screen afterwards.
TEST_P(LoadFailure, SaysWhyAndTellsTheErrorAddressTheCode) {
  const auto& [c, kind] = GetParam();
  c.serve(ads.server);
  // Has to be in place before the load that it is meant to stop.
  if (c.imageCap != nullptr) world.settings().Set("web_cap_image", c.imageCap);
  Journal events;
  std::shared_ptr<engine::DisplayAd> ad;
  if (kind == Kind::Banner) {
    ad = display->CreateBanner("fixture", AdSize::Banner, AdPosition::Bottom);
  } else {
    ad = display->CreateInterstitial("fixture");
  }
  Listen(*ad, events);
  ad->Load();
  ASSERT_TRUE(LoadedOrFailed(events));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].starts_with("FailedToLoad: ")) << events[0];
  EXPECT_NE(events[0].find(c.message), std::string::npos) << events[0];
  if (kind == Kind::Interstitial) {
    // The kind chosen above makes this cast valid. Showing an ad that failed must do nothing: the
    // checks at the end find no layer and no further event.
    auto& interstitial = static_cast<engine::InterstitialAd&>(*ad);
    EXPECT_FALSE(interstitial.IsLoaded());
    interstitial.Show();
  }
  const std::string expected = c.errorHit;
  if (!expected.empty()) {
    ASSERT_TRUE(RunUntil([&] { return !ads.hits().empty(); })) << "no error address was hit";
  }
  Settle();
  // The whole list is compared, so an impression sent for a failed ad, or an error told twice,
  // fails the test.
  EXPECT_EQ(ads.hits(), expected.empty() ? Journal{} : Journal{expected});
  EXPECT_TRUE(Layers().empty());
  EXPECT_EQ(events.size(), 1u);
}

// Makes a case's `serve` from a list of paths and bodies. The function owns the list, because it
// runs long after the table is built and once for each kind of ad.
std::function<void(HttpServer&)> Serves(std::vector<std::pair<std::string, std::string>> routes) {
  return [routes = std::move(routes)](HttpServer& server) {
    for (const auto& [path, body] : routes) server.Add(path, body);
  };
}

// What differs between cases is how far the load gets. With no document there is no error address
// to tell. When the document behind a wrapper is broken, missing or the wrapper itself, the
// wrapper's address is told. An image that cannot be fetched, or is over the cap, gives 401; one
// that arrives but cannot be decoded gives 405.
const FailureCase kFailures[] = {
    {"NoDocument", Serves({}), "could not fetch the ad: HTTP 404", ""},
    {"NoAd",
     Serves({{"/vast/fixture.xml",
              "<VAST version=\"4.2\"><Error><![CDATA[../track/"
              "event?e=error&ad=fixture&code=[ERRORCODE]]]></Error></VAST>"}}),
     "VAST error 303", "error fixture 303"},
    {"BrokenXmlBehindAWrapper",
     Serves({{"/vast/fixture.xml", WrapperDocument("inner.xml")},
             {"/vast/inner.xml", "<VAST version=\"4.2\"><Ad><InLine>"}}),
     "VAST error 100", "error wrapper 100"},
    {"WrapperLoop", Serves({{"/vast/fixture.xml", WrapperDocument("fixture.xml")}}),
     "VAST error 302", "error wrapper 302"},
    {"WrapperThatCannotBeFetched", Serves({{"/vast/fixture.xml", WrapperDocument("gone.xml")}}),
     "VAST error 301", "error wrapper 301"},
    {"NoImageAtAll",
     Serves({{"/vast/fixture.xml",
              "<VAST version=\"4.2\"><Ad><InLine><Error><![CDATA[../track/"
              "event?e=error&ad=fixture&code=[ERRORCODE]]]></Error></InLine></Ad></VAST>"}}),
     "VAST error 401: the ad has no image", "error fixture 401"},
    {"OnlyAJpeg",
     Serves(
         {{"/vast/fixture.xml", InlineDocument("../creatives/banner_320x50.png", "image/jpeg")}}),
     "VAST error 403: no PNG image", "error fixture 403"},
    {"ImageMissing", Serves({{"/vast/fixture.xml", InlineDocument("../creatives/missing.png")}}),
     "VAST error 401: could not fetch the image", "error fixture 401"},
    {"ImageNotAPng",
     Serves({{"/vast/fixture.xml", InlineDocument("../creatives/fake.png")},
             {"/creatives/fake.png", "GIF89a this is no PNG at all"}}),
     "VAST error 405: the image", "error fixture 405"},
    {"ImageOverTheDownloadCap",
     Serves({{"/vast/fixture.xml", InlineDocument("../creatives/banner_320x50.png")}}),
     "larger than 1024 bytes", "error fixture 401", "1024"},
    {"ImageWiderThanTheDecoderTakes",
     [](HttpServer& server) {
       server.Add("/vast/fixture.xml", InlineDocument("../creatives/wide.png"));
       // Four rows keep the file small, so it downloads without trouble and the width alone makes
       // the decoder refuse it. A picture 2800 pixels wide loads in a later test.
       server.Add("/creatives/wide.png", PngBytes(5000, 4, {9, 9, 9}, {9, 9, 9}));
     },
     "VAST error 405", "error fixture 405"},
};

// Eleven cases for two kinds make 22 tests.
INSTANTIATE_TEST_SUITE_P(Cases, LoadFailure,
                         ::testing::Combine(::testing::ValuesIn(kFailures),
                                            ::testing::Values(Kind::Banner, Kind::Interstitial)),
                         [](const auto& param) {
                           // Test names must be unique, so the kind is added to the case:
                           // NoAdBanner and NoAdInterstitial.
                           return std::string(std::get<0>(param.param).name) +
                                  (std::get<1>(param.param) == Kind::Banner ? "Banner"
                                                                            : "Interstitial");
                         });

// Stands apart from the fixture, which would set an ad server.
TEST(VastDisplayOffline, WithNoAdServerALoadFailsAndNoSocketOpens) {
  engine::LogCapture log;
  engine::World world;
  auto network = std::make_unique<VastDisplayAds>(world);
  auto* display = network.get();
  world.SetDisplayAds(std::move(network));
  Journal events;
  auto banner = display->CreateBanner("curbside-banner", AdSize::Banner, AdPosition::Bottom);
  Listen(*banner, events);
  banner->Load();
  // Even a failure known at once is told from a frame and not from inside Load.
  world.Frame(kFrame);
  EXPECT_EQ(events, (Journal{"FailedToLoad: no ad server is set"}));
  // The load was turned down before the world had to set up its web side.
  EXPECT_FALSE(world.hasWeb());
}

TEST_F(VastDisplayTest, ATrackingServerThatNeverAnswersDelaysNoFrame) {
  RawListener silent;  // takes the connection, never says a word
  // The document and the image come from the ordinary ad server; just the tracking goes to the
  // silent one, through a full address in place of the relative default.
  ads.server.Add("/vast/fixture.xml", InlineDocument("../creatives/interstitial_modes.png",
                                                     "image/png", silent.Url("/track?e=EVENT")));
  Journal events;
  auto ad = display->CreateInterstitial("fixture");
  Listen(*ad, events);
  ad->Load();
  ASSERT_TRUE(LoadedOrFailed(events));
  ASSERT_EQ(events, (Journal{"Loaded"}));
  ad->Show();

  double slowest = 0;
  // The impression and the view go out first; then the click tracking.
  for (int i = 0; i < 70; ++i) {
    // Seventy frames are also more than a second of game time, so the Back below is allowed to
    // close the ad. The short real pause lets the requests get under way between frames.
    slowest = std::max(slowest, Timed([&] { world.Frame(kFrame); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A press on the picture starts the third request while the first two are still unanswered.
  slowest = std::max(slowest, Timed([&] { Click(640, 400); }));
  slowest = std::max(slowest, Timed([&] { Back(); }));
  EXPECT_EQ(events, (Journal{"Loaded", "Opening", "LeftApplication", "Closed"}));
  // Impression, view and click each reach the listener, so one unanswered request does not hold
  // back the others.
  EXPECT_TRUE(RunUntil([&] { return silent.accepted() >= 3; })) << silent.accepted();
  // A request waited on would hold a frame for its 3 s time-out; a busy machine takes less.
  EXPECT_LT(slowest, 1.0) << "a frame waited on the network";
}

TEST_F(VastDisplayTest, ALargePictureDecodesWithoutHoldingAFrame) {
  // Near the decoder's limits, tens of milliseconds of work: more than a frame has.
  ads.server.Add("/vast/fixture.xml", InlineDocument("../creatives/large.png"));
  // The noise is 2800 x 2800 x 4 = 31,360,000 bytes once decoded, and it packs badly.
  ads.server.Add("/creatives/large.png", NoisyPngBytes(2800, 2800));
  Journal events;
  auto ad = display->CreateInterstitial("fixture");
  Listen(*ad, events);
  ad->Load();
  // The condition runs a frame of its own on top of the one RunUntil steps, so frames keep coming
  // while the picture is being decoded.
  ASSERT_TRUE(RunUntil([&] {
    world.Frame(kFrame);
    return !events.empty();
  }));
  ASSERT_EQ(events, (Journal{"Loaded"}));
  ad->Show();
  world.Frame(kFrame);
  ASSERT_EQ(Layers().size(), 1u);
  EXPECT_EQ(Layers()[0].picture->width, 2800);
  // A count and not a stopwatch: the result does not depend on how fast the machine is.
  EXPECT_EQ(display->picturesDecodedOnTheMainThread(), 0) << "a frame waited on the picture";
}

// --- on screen

// Offscreen windows drawing the world with its adverts.
class AdPictureTest : public VastDisplayTest {
 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 360;  // half the canvas: a canvas unit is half a pixel

  // The window comes first because it brings the OpenGL context that the renderer's Init needs.
  // Where there is no context the test is skipped, not failed.
  void SetUp() override {
    engine::WindowOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.offscreen = true;
    options.fpsCap = 0;
    std::string error;
    window = engine::Window::Open(options, error);
    if (!window) GTEST_SKIP() << "no offscreen OpenGL ES 3.0 context here: " << error;
    renderer = std::make_unique<engine::gl::GlRenderer>();
    ASSERT_TRUE(renderer->Init());
    world.app().qualityLevel = 3;
    // The world gets a plain pointer and the fixture keeps ownership, so TearDown must take the
    // renderer out before it is destroyed. From here on each world frame also draws.
    world.AddSystem(renderer.get());
  }
  void TearDown() override {
    // TearDown runs after a skip too, and then there is no renderer to remove.
    if (renderer) world.RemoveSystem(renderer.get());
    // The mode is static and would carry over into the next test in this process.
    game::GameConstants::currentMode = 1;
  }

  // A white canvas stands for the game under the adverts.
  void WhiteBackdrop() {
    auto& backdrop = world.CreateObject("Backdrop");
    auto& rect = backdrop.AddComponent<engine::RectTransform>();
    // Anchors from corner to corner with no extra size stretch the image over the whole canvas.
    rect.anchorMin = {0, 0};
    rect.anchorMax = {1, 1};
    rect.sizeDelta = {0, 0};
    backdrop.AddComponent<engine::Image>().color = {1, 1, 1, 1};
  }

  // Steps one frame and reads back what it drew, so each call also moves game time on by kFrame.
  engine::gl::RgbaImage Draw() {
    window->Sync(world);
    world.Frame(kFrame);
    engine::gl::RgbaImage p;
    EXPECT_TRUE(renderer->ReadPixels(p.width, p.height, p.pixels));
    return p;
  }

  static engine::Color At(const engine::gl::RgbaImage& p, int x, int y) {
    // Four bytes to a pixel, with row 0 at the top both in a shot and in a PNG, so the same
    // coordinates work for either. Alpha is left out and given as 1.
    const size_t i = (static_cast<size_t>(y) * p.width + x) * 4;
    return {p.pixels[i] / 255.0f, p.pixels[i + 1] / 255.0f, p.pixels[i + 2] / 255.0f, 1};
  }
  // The mean colour of a block of pixels.
  static engine::Color Mean(const engine::gl::RgbaImage& p, int x0, int y0, int x1, int y1) {
    // The right and bottom edges are not included: 240 to 400 is 160 columns. The block must hold
    // at least one pixel, since the sum is divided by the count.
    engine::Color sum{0, 0, 0, 1};
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const engine::Color c = At(p, x, y);
        sum.r += c.r;
        sum.g += c.g;
        sum.b += c.b;
        ++n;
      }
    }
    return {sum.r / n, sum.g / n, sum.b / n, 1};
  }
  // The largest difference in one channel, with alpha ignored. The usual bound of 0.02 is about
  // five steps out of 255.
  static float Distance(const engine::Color& a, const engine::Color& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
  }

  // Destroyed before the world's objects are: it needs the window's context.
  std::unique_ptr<engine::Window> window;
  // Declared after the window so that it is destroyed before it, while the context is still there.
  std::unique_ptr<engine::gl::GlRenderer> renderer;
};

TEST_F(AdPictureTest, AnInterstitialIsDrawnLetterboxedOverTheDimmedGameWithItsCloseButton) {
  WhiteBackdrop();
  // 4:3, red on the left and blue on the right.
  ads.server.Add("/vast/fixture.xml", InlineDocument("../creatives/halves.png"));
  ads.server.Add("/creatives/halves.png", PngBytes(960, 720, {230, 20, 20}, {20, 20, 230}));
  Journal events;
  auto ad = display->CreateInterstitial("fixture");
  Listen(*ad, events);
  ad->Load();
  ASSERT_TRUE(LoadedOrFailed(events));
  ASSERT_EQ(events, (Journal{"Loaded"}));
  const engine::Color white{1, 1, 1, 1};
  const engine::Color red{230 / 255.0f, 20 / 255.0f, 20 / 255.0f, 1};
  const engine::Color blue{20 / 255.0f, 20 / 255.0f, 230 / 255.0f, 1};
  // Taken after the load and before the show: a loaded ad must not dim the game. The same pixel
  // lies in the left bar later on.
  EXPECT_LT(Distance(At(Draw(), 40, 180), white), 0.02f);

  ad->Show();
  engine::gl::RgbaImage shot = Draw();
  // The picture spans canvas x 160 to 1120: pixels 80 to 560. The bars show the game dimmed.
  const engine::Color bar = At(shot, 40, 180);
  // A wide range, so the exact strength of the dimming is free to change.
  EXPECT_GT(bar.r, 0.2f);
  EXPECT_LT(bar.r, 0.6f);
  // Compared with a grey of its own red value: dimmed white has to stay neutral, with no tint from
  // the picture.
  EXPECT_LT(Distance(bar, {bar.r, bar.r, bar.r, 1}), 0.02f);
  EXPECT_LT(Distance(At(shot, 600, 180), bar), 0.02f);
  // The blocks stay 10 pixels clear of the picture's edge at 80 and of the colour change at 320,
  // so blended pixels at the borders do not count.
  EXPECT_LT(Distance(Mean(shot, 90, 10, 310, 350), red), 0.02f);
  EXPECT_LT(Distance(Mean(shot, 330, 10, 550, 350), blue), 0.02f);
  // No button yet: where it goes (canvas 1106, 24, 150 x 60) the bar shows past the picture.
  const AdRect close = VastDisplayAds::CloseButtonRect(1280, 720);
  // Halved from canvas units to pixels, the button spans 553 to 628 across and 12 to 42 down.
  const int bx0 = static_cast<int>(close.x / 2), by0 = static_cast<int>(close.y / 2);
  const int bx1 = static_cast<int>((close.x + close.width) / 2);
  const int by1 = static_cast<int>((close.y + close.height) / 2);
  // Starts at 562, because the picture reaches to 560 and the button's place overlaps it by 7
  // pixels.
  EXPECT_LT(Distance(Mean(shot, 562, by0 + 2, bx1 - 2, by1 - 2), bar), 0.02f);

  testing_support::StepSeconds(world, 1.0);
  shot = Draw();
  // The loop leaves out a 3 pixel rim, which gives 69 x 24 = 1656 pixels. The bounds are low so
  // that they hold for other letter shapes, yet a missing box or a missing label still fails.
  int dark = 0, light = 0;
  for (int y = by0 + 3; y < by1 - 3; ++y) {
    for (int x = bx0 + 3; x < bx1 - 3; ++x) {
      const engine::Color c = At(shot, x, y);
      if (c.r < 0.15f && c.g < 0.15f && c.b < 0.15f) ++dark;
      if (c.r > 0.8f && c.g > 0.8f && c.b > 0.8f) ++light;
    }
  }
  // White letters on a dark box.
  EXPECT_GT(dark, 200) << dark;
  EXPECT_GT(light, 20) << light;
  // Starts at row 100, well below the button, to show that the picture itself is unchanged.
  EXPECT_LT(Distance(Mean(shot, 330, 100, 550, 350), blue), 0.02f);

  // Destroying an open interstitial takes the dimming away along with the picture.
  ad->Destroy();
  EXPECT_LT(Distance(At(Draw(), 40, 180), white), 0.02f);
}

TEST_F(AdPictureTest, ABannerIsDrawnAtTheBottomOfTheGameplayScene) {
  // The game's scenes have to be registered before one can be loaded by name.
  scenes::RegisterGame(world);
  game::GameConstants::currentMode = 1;
  world.LoadScene("_GamePlay");
  testing_support::StepFrames(world, 2);
  Journal events;
  auto banner = display->CreateBanner("curbside-banner", AdSize::Banner, AdPosition::Bottom);
  Listen(*banner, events);
  banner->Load();
  ASSERT_TRUE(LoadedOrFailed(events));
  ASSERT_EQ(events, (Journal{"Loaded"}));
  const engine::gl::RgbaImage shot = Draw();

  // Canvas (480, 670) to (800, 720) is pixels (240, 335) to (400, 360): the creative, halved.
  std::string error;
  const auto creative =
      engine::gl::ReadPng(engine::AssetFolder() / "ads" / "creatives" / "banner_320x50.png", error);
  ASSERT_TRUE(creative) << error;
  // The drawn banner is half size, so pixels do not match one to one, but the mean over the whole
  // area survives the scaling.
  const engine::Color drawn = Mean(shot, 240, 335, 400, 360);
  const engine::Color own = Mean(*creative, 0, 0, creative->width, creative->height);
  EXPECT_LT(Distance(drawn, own), 0.03f);
  // Its corners are the creative's corners.
  EXPECT_LT(Distance(At(shot, 241, 336), At(*creative, 2, 2)), 0.1f);
  // Pixel 398 covers canvas 796 to 798, which is columns 316 and 317 of the creative. Single
  // pixels blend their neighbours, hence the looser bound of 0.1. A flipped banner would fail at
  // these two corners where the mean would not notice.
  EXPECT_LT(Distance(At(shot, 398, 358), At(*creative, 317, 47)), 0.1f);
  // Beside it and above it is the game, not the banner.
  const engine::Color beside = Mean(shot, 0, 335, 160, 360);
  EXPECT_GT(Distance(beside, drawn), 0.05f);
  std::vector<uint32_t> colours;
  // Every third pixel in both directions, stopping short of the banner's first row at 335 so that
  // its colours are not counted.
  for (int y = 0; y < 330; y += 3) {
    for (int x = 0; x < kWidth; x += 3) {
      const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4;
      colours.push_back(static_cast<uint32_t>(shot.pixels[i]) << 16 | shot.pixels[i + 1] << 8 |
                        shot.pixels[i + 2]);
    }
  }
  // Sorted first because unique drops just neighbouring repeats. A blank or flat screen would
  // leave one colour.
  std::sort(colours.begin(), colours.end());
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  EXPECT_GT(colours.size(), 50u) << "the gameplay scene is drawn above it";
}

// A display network whose one layer the test paints, to see when the painter uploads.
class PaintedAds final : public engine::DisplayAdNetwork {
 public:
  AdLayer layer;
  bool shown = true;
  void Initialize(const std::string&) override {}
  std::shared_ptr<engine::BannerAd> CreateBanner(const std::string&, AdSize, AdPosition) override {
    return nullptr;
  }
  std::shared_ptr<engine::InterstitialAd> CreateInterstitial(const std::string&) override {
    return nullptr;
  }
  void AppendLayers(std::vector<AdLayer>& out) const override {
    // The layer is copied out each frame but shares its picture, so the test can change the pixels
    // behind the painter's back.
    if (shown) out.push_back(layer);
  }
};

TEST_F(AdPictureTest, APictureIsSentAgainOnlyWhenItsRevisionChanges) {
  auto network = std::make_unique<PaintedAds>();
  // Taken before the network moves into the world, which keeps the object at the same address.
  PaintedAds& painted = *network;
  world.SetDisplayAds(std::move(network));
  WhiteBackdrop();
  auto picture = std::make_shared<engine::AdPicture>();
  picture->width = 4;
  picture->height = 2;
  auto fill = [&](uint8_t r, uint8_t g, uint8_t b) {
    picture->rgba.clear();
    // Eight pixels for a picture of 4 x 2. The count has to be kept in step with the width and
    // height set above.
    for (int i = 0; i < 8; ++i) picture->rgba.insert(picture->rgba.end(), {r, g, b, 255});
  };
  fill(255, 0, 0);
  picture->revision = 1;
  // On the half-size window this is pixels 50 to 250 across and 50 to 150 down, so the point
  // checked throughout, (150, 100), is its middle.
  painted.layer.rect = {100, 100, 400, 200};
  painted.layer.picture = picture;
  const engine::Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
  EXPECT_LT(Distance(At(Draw(), 150, 100), red), 0.02f);

  fill(0, 255, 0);  // same revision: the texture stays as it was
  EXPECT_LT(Distance(At(Draw(), 150, 100), red), 0.02f);
  picture->revision = 2;
  EXPECT_LT(Distance(At(Draw(), 150, 100), green), 0.02f);

  // A picture that leaves the screen is let go; back, it is sent afresh.
  painted.shown = false;
  EXPECT_LT(Distance(At(Draw(), 150, 100), {1, 1, 1, 1}), 0.02f);
  fill(0, 0, 255);
  painted.shown = true;
  // The revision is still 2, as it was for green. Blue can show just because the old texture was
  // dropped while the picture was off screen.
  EXPECT_LT(Distance(At(Draw(), 150, 100), blue), 0.02f);

  // No picture draws black.
  painted.layer.picture = nullptr;
  EXPECT_LT(Distance(At(Draw(), 150, 100), {0, 0, 0, 1}), 0.02f);
}

}  // namespace
