/*
 * Exercises the reading of VAST ad documents, from one XML string up to a chain of wrappers
 * fetched over HTTP. Small builder functions assemble the XML, ReadVast turns it into ads or an
 * error code, and the choosers then pick a media file or image for a given size. Chains go through
 * ResolveVast, which is handed a fetch function: either an in-memory table that answers at once,
 * or the engine's web fetch against a local server, where frames must be run until the answer
 * arrives. The builders put recognisable names into their addresses, so expected results are
 * compared as plain strings.
 */
#include "platform/ads/vast_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/ads/vast_chain.h"
#include "platform/engine.h"
#include "platform/settings.h"
#include "support/http_server.h"

namespace {

using engine::ReadVast;
using engine::VastAd;
using engine::VastError;
using engine::VastEvent;
using engine::VastResult;

// The byte cap handed to the reader, 256 * 1024. It equals what VastByteCap gives for untouched
// settings, and the oversized case in kBadDocuments spells the number out in its expected message,
// so the three have to change together.
constexpr std::size_t kCap = 262144;

// Puts the ads inside a VAST root with the given version. Whatever is passed lands directly under
// the root, which is how the no-ad cases place an Error element there without an Ad.
std::string Vast(const std::string& ads, const std::string& version = "4.2") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VAST version=\"" + version + "\">" + ads +
         "</VAST>";
}

// A VAST 4 inline video ad with two tracked addresses per event, three media files and a
// companion; `linearAttributes` and `mediaFiles` replace the defaults when given.
std::string InlineVideo(const std::string& linearAttributes = " skipoffset=\"00:00:05\"",
                        std::optional<std::string> mediaFiles = std::nullopt) {
  // Only nullopt selects the default files. An empty string is a real value and yields an empty
  // MediaFiles element, which the missing-media test depends on. The second default file has
  // blanks inside its CDATA so that trimming of addresses is covered.
  const std::string files = mediaFiles.value_or(
      "<MediaFile delivery=\"progressive\" type=\"video/webm\" width=\"1280\" height=\"720\">"
      "https://ads.test/v.webm</MediaFile>"
      "<MediaFile delivery=\"progressive\" type=\"video/mp4\" width=\"640\" height=\"360\">"
      "<![CDATA[ https://ads.test/v360.mp4 ]]></MediaFile>"
      "<MediaFile delivery=\"progressive\" type=\"video/mp4\" width=\"1280\" height=\"720\">"
      "https://ads.test/v720.mp4</MediaFile>"
      "<MediaFile delivery=\"streaming\" type=\"video/mp4\" width=\"1920\" height=\"1080\">"
      "https://ads.test/v.m3u8</MediaFile>");
  // `linearAttributes` is glued straight onto "<Linear", so a non-empty value must begin with a
  // space. The tests assert these literals one by one: the duration, the tracking addresses and
  // the 300x250 companion all reappear as expected values further down.
  return "<Ad id=\"house-1\"><InLine><AdSystem>Curbside</AdSystem><AdTitle>Ride</AdTitle>"
         "<Impression><![CDATA[https://t.test/imp?a=1]]></Impression>"
         "<Error>https://t.test/err?c=[ERRORCODE]</Error>"
         "<Creatives><Creative><Linear" +
         linearAttributes +
         "><Duration>00:00:15.250</Duration>"
         "<TrackingEvents>"
         "<Tracking event=\"start\">https://t.test/start</Tracking>"
         "<Tracking event=\"firstQuartile\">https://t.test/q1</Tracking>"
         "<Tracking event=\"midpoint\">https://t.test/mid</Tracking>"
         "<Tracking event=\"thirdQuartile\">https://t.test/q3</Tracking>"
         "<Tracking event=\"complete\">https://t.test/done</Tracking>"
         "<Tracking event=\"skip\">https://t.test/skip</Tracking>"
         "<Tracking event=\"closeLinear\">https://t.test/close</Tracking>"
         "<Tracking event=\"progress\" offset=\"00:00:03\">https://t.test/progress</Tracking>"
         "</TrackingEvents>"
         "<VideoClicks><ClickThrough>https://curbside.test/</ClickThrough>"
         "<ClickTracking>https://t.test/click</ClickTracking></VideoClicks>"
         "<MediaFiles>" +
         files +
         "</MediaFiles></Linear></Creative>"
         "<Creative><CompanionAds><Companion width=\"300\" height=\"250\">"
         "<StaticResource creativeType=\"image/png\">https://ads.test/c.png</StaticResource>"
         "<CompanionClickThrough>https://curbside.test/c</CompanionClickThrough>"
         "</Companion></CompanionAds></Creative></Creatives></InLine></Ad>";
}

std::string Image(int width, int height, const std::string& type = "image/png") {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  return "<NonLinear width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
         "\"><StaticResource creativeType=\"" + type + "\">https://ads.test/" + size +
         ".png</StaticResource>"
         "<NonLinearClickThrough>https://curbside.test/" +
         size +
         "</NonLinearClickThrough>"
         "<NonLinearClickTracking>https://t.test/click/" +
         size + "</NonLinearClickTracking></NonLinear>";
}

// Builds an ad that has images but no Linear element, so a search for a media file in it has
// nothing to look at.
std::string InlineImages(const std::string& nonLinears) {
  return "<Ad><InLine><AdSystem>Curbside</AdSystem><AdTitle>Banner</AdTitle>"
         "<Impression>https://t.test/imp</Impression><Creatives><Creative><NonLinearAds>" +
         nonLinears + "</NonLinearAds></Creative></Creatives></InLine></Ad>";
}

// Builds a wrapper whose trackers all end in or contain `tag`, which makes the order of merged
// addresses visible in the chain tests. `attributes` follows the element name directly and needs
// its own leading space. The target sits in CDATA, so an ampersand in an address would not break
// the XML.
std::string Wrapper(const std::string& target, const std::string& tag,
                    const std::string& attributes = "") {
  return "<Ad id=\"" + tag + "\"><Wrapper" + attributes +
         "><AdSystem>Net</AdSystem>"
         "<VASTAdTagURI><![CDATA[" +
         target + "]]></VASTAdTagURI><Impression>https://t.test/imp/" + tag +
         "</Impression><Error>https://t.test/err/" + tag +
         "?c=[ERRORCODE]</Error>"
         "<Creatives><Creative><Linear><TrackingEvents>"
         "<Tracking event=\"start\">https://t.test/start/" +
         tag + "</Tracking></TrackingEvents><VideoClicks><ClickTracking>https://t.test/click/" +
         tag + "</ClickTracking></VideoClicks></Linear></Creative></Creatives></Wrapper></Ad>";
}

// ---------------------------------------------------------------- one document

TEST(VastReader, ReadsAnInlineVideoAd) {
  // The version defaults to 4.2 here; older versions are covered by the next test.
  const auto doc = ReadVast(Vast(InlineVideo()), kCap);
  ASSERT_TRUE(doc.ok()) << doc.message;
  ASSERT_EQ(doc.ads.size(), 1u);
  const VastAd& ad = doc.ads[0];
  EXPECT_FALSE(ad.wrapper);
  EXPECT_EQ(ad.id, "house-1");
  EXPECT_EQ(ad.impressions, std::vector<std::string>{"https://t.test/imp?a=1"});
  EXPECT_EQ(ad.errors, std::vector<std::string>{"https://t.test/err?c=[ERRORCODE]"});
  ASSERT_TRUE(ad.linear);
  EXPECT_DOUBLE_EQ(ad.linear->duration, 15.25);
  ASSERT_TRUE(ad.linear->skipOffset);
  // Seconds takes the ad's duration because an offset may be a percentage. This one is a clock
  // time, so the result is 5 whatever the duration.
  EXPECT_DOUBLE_EQ(ad.linear->skipOffset->Seconds(ad.linear->duration), 5);
  ASSERT_EQ(ad.linear->mediaFiles.size(), 4u);
  // Files keep their document order, and index 1 is the one written with blanks inside CDATA, so
  // this also checks that the address comes out trimmed.
  EXPECT_EQ(ad.linear->mediaFiles[1].address, "https://ads.test/v360.mp4");
  EXPECT_EQ(ad.linear->mediaFiles[1].width, 640);
  EXPECT_EQ(ad.linear->mediaFiles[1].height, 360);
  // The whole map is compared, not single entries, so an event that should have been dropped would
  // fail the test as surely as a missing one. The closeLinear event in the XML arrives as
  // VastEvent::Close.
  const std::map<VastEvent, std::vector<std::string>> tracking = {
      {VastEvent::Start, {"https://t.test/start"}},
      {VastEvent::FirstQuartile, {"https://t.test/q1"}},
      {VastEvent::Midpoint, {"https://t.test/mid"}},
      {VastEvent::ThirdQuartile, {"https://t.test/q3"}},
      {VastEvent::Complete, {"https://t.test/done"}},
      {VastEvent::Skip, {"https://t.test/skip"}},
      {VastEvent::Close, {"https://t.test/close"}},
  };
  EXPECT_EQ(ad.linear->tracking, tracking);  // progress is not one the player sends
  EXPECT_EQ(ad.linear->clickThrough, "https://curbside.test/");
  EXPECT_EQ(ad.linear->clickTracking, std::vector<std::string>{"https://t.test/click"});
  // The companion lands in the same `images` list that NonLinear images use, so ChooseImage can
  // offer a video ad's companion too.
  ASSERT_EQ(ad.images.size(), 1u);
  EXPECT_EQ(ad.images[0].address, "https://ads.test/c.png");
  EXPECT_EQ(ad.images[0].creativeType, "image/png");
  EXPECT_EQ(ad.images[0].width, 300);
  EXPECT_EQ(ad.images[0].clickThrough, "https://curbside.test/c");
}

TEST(VastReader, ReadsOlderVersionsAlike) {
  // VAST 2.0 names the close event "close"; the rest reads the same in 2.0, 3.0 and 4.x.
  std::string two = InlineVideo();
  // 11 is the length of "closeLinear". The first match is the event name in the only Tracking
  // element that uses it, so nothing else in the document changes.
  two.replace(two.find("closeLinear"), 11, "close");
  for (const auto& [version, body] :
       {std::pair{"2.0", two}, std::pair{"3.0", InlineVideo()}, std::pair{"4.0", InlineVideo()}}) {
    SCOPED_TRACE(version);
    const auto doc = ReadVast(Vast(body, version), kCap);
    ASSERT_TRUE(doc.ok()) << doc.message;
    ASSERT_TRUE(doc.ads[0].linear);
    // Both spellings of the event must end up under the same key; `at` throws if the key is
    // missing, which also fails the test.
    EXPECT_EQ(doc.ads[0].linear->tracking.at(VastEvent::Close),
              std::vector<std::string>{"https://t.test/close"});
    EXPECT_EQ(doc.ads[0].linear->mediaFiles.size(), 4u);
  }
}

// One document that has to be refused, with the code and message fragment expected for it.
struct BadDocument {
  // Also becomes part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores; the names must be unique as well.
  const char* name;
  std::string bytes;
  VastError error;
  const char* message;  // a part of the message
};

// Each row breaks one thing. The first is a good document cut after 300 bytes, leaving its
// elements unclosed. The last is well-formed and holds a complete ad, but a comment of 10485760
// bytes takes it 40 times past the cap, so size alone is the reason for refusal. Oversize shares
// the XmlParsing code with broken XML, and only the message tells them apart.
const std::vector<BadDocument> kBadDocuments = {
    {"MalformedXml", Vast(InlineVideo()).substr(0, 300), VastError::XmlParsing, "XML error"},
    {"NotXml", "{\"ads\": []}", VastError::XmlParsing, "XML error"},
    {"Empty", "", VastError::XmlParsing, "XML error"},
    {"RootIsNotVast", "<VMAP version=\"1.0\"/>", VastError::Schema, "root"},
    {"AdWithNeitherInlineNorWrapper", Vast("<Ad><Thing/></Ad>"), VastError::Schema,
     "neither InLine nor Wrapper"},
    {"WrapperWithoutAddress", Vast("<Ad><Wrapper><Impression>x</Impression></Wrapper></Ad>"),
     VastError::Schema, "VASTAdTagURI"},
    {"VersionOne", Vast(InlineVideo(), "1.0"), VastError::VersionNotSupported, "1.0"},
    {"NoAd", Vast("<Error>https://t.test/none?c=[ERRORCODE]</Error>"), VastError::NoAd, "no ad"},
    {"TenMegabytes", Vast(InlineVideo() + "<!--" + std::string(10 * 1024 * 1024, 'x') + "-->"),
     VastError::XmlParsing, "over the cap of 262144"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// BadDocument. It prints the name in place of the contents, which for the oversized row would be
// megabytes.
void PrintTo(const BadDocument& c, std::ostream* os) {
  *os << c.name;
}

class VastBadDocumentTest : public ::testing::TestWithParam<BadDocument> {};

// Runs once per row of kBadDocuments. A refused document must leave `ads` empty, so that a caller
// cannot pick up a half-read ad.
TEST_P(VastBadDocumentTest, IsRefusedWithItsCode) {
  const auto& c = GetParam();
  const auto doc = ReadVast(c.bytes, kCap);
  EXPECT_EQ(doc.error, c.error);
  EXPECT_NE(doc.message.find(c.message), std::string::npos) << doc.message;
  EXPECT_TRUE(doc.ads.empty());
}

// The lambda's argument is GoogleTest's own wrapper around the row, hence `param.param`. Without
// it the tests would be numbered instead of named.
INSTANTIATE_TEST_SUITE_P(VastReader, VastBadDocumentTest, ::testing::ValuesIn(kBadDocuments),
                         [](const auto& param) { return std::string(param.param.name); });

// A document without ads is an error, yet the Error address under its root must survive in
// `doc.errors`, still with its macro unfilled, so that the failure can be reported later.
TEST(VastReader, NoAdKeepsTheRootErrorAddress) {
  const auto doc = ReadVast(Vast("<Error>https://t.test/none?c=[ERRORCODE]</Error>"), kCap);
  EXPECT_EQ(doc.errors, std::vector<std::string>{"https://t.test/none?c=[ERRORCODE]"});
}

TEST(VastReader, TheCapComesFromTheDocumentSetting) {
  engine::Settings settings;
  EXPECT_EQ(engine::VastByteCap(settings), 262144u);
  // Lowered to 100 bytes, the setting turns a document that otherwise reads well into an
  // XmlParsing failure, which shows that the cap follows the setting.
  settings.Set("web_cap_document", "100");
  const auto doc = ReadVast(Vast(InlineVideo()), engine::VastByteCap(settings));
  EXPECT_EQ(doc.error, VastError::XmlParsing);
}

TEST(VastReader, ErrorAddressesTakeTheCode) {
  using engine::VastErrorAddress;
  // The code's number replaces every occurrence of the macro, 303 for NoAd here. The
  // percent-encoded spelling is replaced as well, and an address without the macro comes back
  // unchanged.
  EXPECT_EQ(VastErrorAddress("https://t.test/e?c=[ERRORCODE]&again=[ERRORCODE]", VastError::NoAd),
            "https://t.test/e?c=303&again=303");
  EXPECT_EQ(VastErrorAddress("https://t.test/e?c=%5BERRORCODE%5D", VastError::XmlParsing),
            "https://t.test/e?c=100");
  EXPECT_EQ(VastErrorAddress("https://t.test/e", VastError::NoAd), "https://t.test/e");
}

TEST(VastReader, AddressesResolveAgainstTheirDocument) {
  // The reference resolutions of RFC 3986 5.4, and the house ads' own.
  const std::string base = "http://a/b/c/d;p?q";
  // The less obvious rows: "../../../g" has more steps up than the base has folders and stops at
  // the root. Dots in a query are left alone, so "g?y/./x" keeps them. In "g;x=1/../y" the ".."
  // removes the whole segment "g;x=1", parameter included.
  const std::pair<std::string, const char*> cases[] = {
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"https://ads.test/x.png", "https://ads.test/x.png"},
  };
  for (const auto& [reference, resolved] : cases) {
    EXPECT_EQ(engine::ResolveVastAddress(base, reference), resolved) << '"' << reference << '"';
  }
  EXPECT_EQ(engine::ResolveVastAddress("http://127.0.0.1:8765/vast/video.xml",
                                       "../creatives/video_15s.mp4"),
            "http://127.0.0.1:8765/creatives/video_15s.mp4");
  // A base with no path at all still needs a slash between host and file name.
  EXPECT_EQ(engine::ResolveVastAddress("http://h:1", "x.xml"), "http://h:1/x.xml");
  // The base's own query is dropped, and the brackets of the error macro pass through unescaped so
  // that the code can still be filled in afterwards.
  EXPECT_EQ(engine::ResolveVastAddress("http://h/v/a.xml?id=3", "../t?e=1&c=[ERRORCODE]"),
            "http://h/t?e=1&c=[ERRORCODE]");
}

// ---------------------------------------------------------------- times and offsets

TEST(VastReader, SkipOffsetForms) {
  struct Case {
    const char* attribute;
    // Empty when the attribute is expected to give no offset.
    std::optional<double> seconds;  // into a 20 s ad
  };
  // Percentages are taken of the 20 seconds passed below: 25% is 5 and 12.5% is 2.5. Refused are a
  // bare number, a percentage over 100 and a seconds field of one digit.
  const Case cases[] = {
      {" skipoffset=\"00:00:05\"", 5},
      {" skipoffset=\"00:00:05.500\"", 5.5},
      {" skipoffset=\"25%\"", 5},
      {" skipoffset=\"12.5%\"", 2.5},
      {"", std::nullopt},
      {" skipoffset=\"5\"", std::nullopt},
      {" skipoffset=\"150%\"", std::nullopt},
      {" skipoffset=\"00:00:5\"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    const auto doc = ReadVast(Vast(InlineVideo(c.attribute)), kCap);
    // An unreadable offset costs only the offset; the document itself still reads without error.
    ASSERT_TRUE(doc.ok()) << doc.message;
    const auto& skip = doc.ads[0].linear->skipOffset;
    ASSERT_EQ(skip.has_value(), c.seconds.has_value());
    if (skip) {
      // The 20 is deliberately not the document's own 15.25 seconds: Seconds works from the
      // duration it is given.
      EXPECT_DOUBLE_EQ(skip->Seconds(20), *c.seconds);
    }
  }
}

TEST(VastReader, DurationForms) {
  // 01:02:03 is 3600 + 120 + 3 = 3723 seconds. Blanks around the time are ignored. Minutes of 61
  // are refused, and so is a fraction with no digits or with four.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"00:00:15", 15},        {"01:02:03", 3723},          {"00:00:15.5", 15.5},
      {"00:00:15.250", 15.25}, {" 00:00:30 ", 30},          {"00:61:00", std::nullopt},
      {"15", std::nullopt},    {"00:00:15.", std::nullopt}, {"00:00:15.1234", std::nullopt},
      {"", std::nullopt},      {"aa:bb:cc", std::nullopt},
  };
  for (const auto& [text, seconds] : cases) {
    SCOPED_TRACE(text);
    const auto parsed = engine::ParseVastTime(text);
    // Checked before the value, because `seconds` may be empty and must not be dereferenced then.
    ASSERT_EQ(parsed.has_value(), seconds.has_value());
    if (parsed) {
      EXPECT_DOUBLE_EQ(*parsed, *seconds);
    }
  }
}

// ---------------------------------------------------------------- what a player takes

TEST(VastReader, ChoosesTheMp4ThatFits) {
  // Copied by value on purpose: the parsed document is a temporary, and a reference to its first
  // ad would dangle after this line.
  const VastAd ad = ReadVast(Vast(InlineVideo()), kCap).ads[0];
  struct Case {
    int width, height;
    const char* address;
  };
  // The largest playable file within both dimensions wins. At 1920x1080 both progressive MP4s fit
  // and 1280x720 is taken. At 800x600 that one is too wide, which leaves 640x360.
  const Case cases[] = {
      {1920, 1080, "https://ads.test/v720.mp4"},  // the stream and the webm are not played
      {800, 600, "https://ads.test/v360.mp4"},
      {320, 240, "https://ads.test/v360.mp4"},  // nothing fits: the smallest
  };
  for (const Case& c : cases) {
    const auto choice = engine::ChooseMediaFile(ad, c.width, c.height);
    ASSERT_NE(choice.chosen, nullptr);
    EXPECT_EQ(choice.chosen->address, c.address) << c.width << "x" << c.height;
  }
}

TEST(VastReader, MissingOrUnplayableMediaGiveTheirCodes) {
  // Two failures are kept apart: FileNotFound when there is no file with an address to consider,
  // NoSupportedMedia when there are files but none in a form that can be played. A file whose
  // address is only a blank counts as absent.
  const struct {
    const char* name;
    std::string body;
    VastError error;
  } cases[] = {
      {"no media files", InlineVideo("", ""), VastError::FileNotFound},
      {"a media file with no address",
       InlineVideo("", "<MediaFile type=\"video/mp4\" width=\"640\" height=\"360\"> </MediaFile>"),
       VastError::FileNotFound},
      {"no linear", InlineImages(Image(320, 50)), VastError::FileNotFound},
      {"only webm and a stream",
       InlineVideo("",
                   "<MediaFile delivery=\"progressive\" type=\"video/webm\">https://a/v.webm"
                   "</MediaFile><MediaFile delivery=\"streaming\" type=\"video/mp4\">"
                   "https://a/v.m3u8</MediaFile>"),
       VastError::NoSupportedMedia},
  };
  for (const auto& c : cases) {
    const auto doc = ReadVast(Vast(c.body), kCap);
    // Lack of usable media is not a reading error; it only shows when a file is chosen.
    ASSERT_TRUE(doc.ok()) << c.name << ": " << doc.message;
    const auto choice = engine::ChooseMediaFile(doc.ads[0], 1280, 720);
    EXPECT_EQ(choice.chosen, nullptr) << c.name;
    EXPECT_EQ(choice.error, c.error) << c.name;
  }
}

TEST(VastReader, ChoosesTheImageForEachSlot) {
  // Seven images in one ad. The largest is a GIF and serves as a decoy: it would fill the
  // landscape screen exactly if its type were not ruled out.
  const VastAd ad = ReadVast(Vast(InlineImages(Image(320, 50) + Image(300, 250) + Image(468, 60) +
                                               Image(728, 90) + Image(320, 480) + Image(1024, 576) +
                                               Image(1280, 720, "image/gif"))),
                             kCap)
                        .ads[0];
  ASSERT_EQ(ad.images.size(), 7u);
  EXPECT_EQ(ad.images[0].clickTracking, std::vector<std::string>{"https://t.test/click/320x50"});
  struct Case {
    const char* slot;
    int width, height;
    bool fullScreen;
    const char* address;
  };
  // The largest image that fits both ways is expected. The 1280x50 slot is wide enough for the
  // leaderboard, but its height of 50 leaves only 320x50. The 500x100 slot admits 320x50 and
  // 468x60 and takes the latter. In portrait, 720 wide shuts out 728x90 and 1024x576, and 320x480
  // is the biggest of the rest.
  const Case cases[] = {
      {"standard", 320, 50, false, "https://ads.test/320x50.png"},
      {"smart on a 1280 wide screen", 1280, 50, false, "https://ads.test/320x50.png"},
      {"medium rectangle", 300, 250, false, "https://ads.test/300x250.png"},
      {"IAB banner", 468, 60, false, "https://ads.test/468x60.png"},
      {"leaderboard", 728, 90, false, "https://ads.test/728x90.png"},
      {"a slot between sizes", 500, 100, false, "https://ads.test/468x60.png"},
      {"landscape interstitial", 1280, 720, true, "https://ads.test/1024x576.png"},
      {"portrait interstitial", 720, 1280, true, "https://ads.test/320x480.png"},
  };
  for (const Case& c : cases) {
    const auto choice = engine::ChooseImage(ad, c.width, c.height, c.fullScreen);
    ASSERT_NE(choice.chosen, nullptr) << c.slot;
    EXPECT_EQ(choice.chosen->address, c.address) << c.slot;
  }
  // Unlike a media file, an image has no fallback to the smallest: a slot of 200x40 is below every
  // image here and gets an error.
  EXPECT_EQ(engine::ChooseImage(ad, 200, 40, false).error, VastError::NoSupportedMedia);
}

TEST(VastReader, ImagesTheGameCannotShowGiveTheirCodes) {
  // The images are present but of the wrong type, so the code is NoSupportedMedia both for a
  // banner and for a full screen.
  const VastAd gifs = ReadVast(Vast(InlineImages(Image(320, 50, "image/gif"))), kCap).ads[0];
  EXPECT_EQ(engine::ChooseImage(gifs, 320, 50, false).error, VastError::NoSupportedMedia);
  EXPECT_EQ(engine::ChooseImage(gifs, 1280, 720, true).error, VastError::NoSupportedMedia);
  // The video's companion is a 300x250: too big for a 320x50 slot.
  const VastAd video = ReadVast(Vast(InlineVideo()), kCap).ads[0];
  EXPECT_EQ(engine::ChooseImage(video, 320, 50, false).error, VastError::NoSupportedMedia);
  // ReadVast handles a single document and fetches nothing, so the wrapper's target "x" never has
  // to exist. With no images at all the code becomes FileNotFound.
  const VastAd noImages = ReadVast(Vast(Wrapper("x", "w")), kCap).ads[0];
  EXPECT_EQ(engine::ChooseImage(noImages, 320, 50, false).error, VastError::FileNotFound);
}

// ---------------------------------------------------------------- wrapper chains

// Serves documents from a table, answering at once; an address not in it fails.
struct Documents {
  std::map<std::string, std::string> byAddress;
  // Addresses in the order they were requested, including those that failed; tests use it to prove
  // that a document was not asked for.
  std::vector<std::string> asked;

  // The returned function holds `this`, so the Documents object must outlive its use. The first
  // string given to `done` is the error, empty on success, and the second is the body.
  engine::VastFetch Fetch() {
    return [this](const std::string& address, auto done) {
      asked.push_back(address);
      const auto it = byAddress.find(address);
      if (it == byAddress.end()) {
        done({"HTTP 404", ""});
      } else {
        done({"", it->second});
      }
    };
  }

  // Can return the result directly because Fetch answers before it returns, so the whole chain has
  // run by the time ResolveVast does. The counter checks that the callback comes exactly once, on
  // failures too.
  VastResult Resolve(const std::string& address) {
    VastResult out;
    int calls = 0;
    engine::ResolveVast(address, kCap, Fetch(), [&](const VastResult& r) {
      out = r;
      ++calls;
    });
    EXPECT_EQ(calls, 1);
    return out;
  }
};

// w1 -> w2 -> ... -> wN -> inline.
Documents Chain(int wrappers) {
  // Chain(2) gives w1 pointing to w2 and w2 pointing to "inline"; each wrapper's tag equals its
  // address. With zero wrappers only "inline" is left in the table.
  Documents docs;
  for (int i = 1; i <= wrappers; ++i) {
    const std::string next = i == wrappers ? "inline" : "w" + std::to_string(i + 1);
    docs.byAddress["w" + std::to_string(i)] = Vast(Wrapper(next, "w" + std::to_string(i)));
  }
  docs.byAddress["inline"] = Vast(InlineVideo());
  return docs;
}

TEST(VastChain, MergesTheWrappersIntoTheInlineAd) {
  Documents docs = Chain(2);
  const VastResult r = docs.Resolve("w1");
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(docs.asked, (std::vector<std::string>{"w1", "w2", "inline"}));
  const VastAd& ad = *r.ad;
  // Addresses are merged from the outermost wrapper inwards, with the inline ad's own last. The
  // same order holds for errors, events and clicks below.
  EXPECT_EQ(ad.impressions,
            (std::vector<std::string>{"https://t.test/imp/w1", "https://t.test/imp/w2",
                                      "https://t.test/imp?a=1"}));
  EXPECT_EQ(ad.errors, (std::vector<std::string>{"https://t.test/err/w1?c=[ERRORCODE]",
                                                 "https://t.test/err/w2?c=[ERRORCODE]",
                                                 "https://t.test/err?c=[ERRORCODE]"}));
  EXPECT_EQ(ad.linear->tracking.at(VastEvent::Start),
            (std::vector<std::string>{"https://t.test/start/w1", "https://t.test/start/w2",
                                      "https://t.test/start"}));
  // The wrappers track only the start event, so other events keep just the inline ad's address.
  EXPECT_EQ(ad.linear->tracking.at(VastEvent::Complete),
            std::vector<std::string>{"https://t.test/done"});
  EXPECT_EQ(ad.linear->clickTracking,
            (std::vector<std::string>{"https://t.test/click/w1", "https://t.test/click/w2",
                                      "https://t.test/click"}));
  EXPECT_EQ(ad.linear->mediaFiles.size(), 4u);
}

TEST(VastChain, FiveWrappersAreFollowedAndSixAreNot) {
  Documents five = Chain(5);
  const VastResult ok = five.Resolve("w1");
  EXPECT_TRUE(ok.ok()) << ok.message;
  // One impression for each of the five wrappers plus the inline ad's own.
  EXPECT_EQ(ok.ad->impressions.size(), 6u);

  Documents six = Chain(6);
  const VastResult r = six.Resolve("w1");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error, VastError::WrapperLimit);
  EXPECT_EQ(six.asked.size(), 6u);  // the sixth wrapper's target is never asked for
  EXPECT_EQ(r.errors.size(), 6u);   // every wrapper met hears of it
}

TEST(VastChain, ALoopIsCaught) {
  Documents docs;
  docs.byAddress["a"] = Vast(Wrapper("b", "a"));
  docs.byAddress["b"] = Vast(Wrapper("a", "b"));
  const VastResult r = docs.Resolve("a");
  EXPECT_EQ(r.error, VastError::WrapperLimit);
  // A loop shares its code with a chain that is too long, so the message is what proves the loop
  // was recognised. The second request for "a" is never made.
  EXPECT_NE(r.message.find("back into"), std::string::npos) << r.message;
  EXPECT_EQ(docs.asked, (std::vector<std::string>{"a", "b"}));
}

TEST(VastChain, FailuresAlongTheChain) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> documents;
    VastError error;
    // Addresses that should hear of the failure, outermost first.
    std::vector<std::string> errors;
  };
  const std::string w1Error = "https://t.test/err/w1?c=[ERRORCODE]";
  // In the first row nothing was read, so there is no VAST code and nobody to notify. When a
  // target cannot be fetched, the wrapper before it hears of it as WrapperTimeout, even though the
  // fetch failed at once. In the last row w2 is still read, since its error address is collected,
  // but it may not lead on to "inline" although that document exists.
  const Case cases[] = {
      {"the first document cannot be fetched", {}, VastError::None, {}},
      {"a wrapper's target cannot be fetched",
       {{"w1", Vast(Wrapper("gone", "w1"))}},
       VastError::WrapperTimeout,
       {w1Error}},
      {"a wrapper leads to no ad",
       {{"w1", Vast(Wrapper("empty", "w1"))},
        {"empty", Vast("<Error>https://t.test/none?c=[ERRORCODE]</Error>")}},
       VastError::NoAd,
       {w1Error, "https://t.test/none?c=[ERRORCODE]"}},
      {"a wrapper leads to broken XML",
       {{"w1", Vast(Wrapper("bad", "w1"))}, {"bad", "<VAST version=\"4.2\"><Ad>"}},
       VastError::XmlParsing,
       {w1Error}},
      {"a wrapper that follows no more wrappers leads to one",
       {{"w1", Vast(Wrapper("w2", "w1", " followAdditionalWrappers=\"false\""))},
        {"w2", Vast(Wrapper("inline", "w2"))},
        {"inline", Vast(InlineVideo())}},
       VastError::WrapperLimit,
       {w1Error, "https://t.test/err/w2?c=[ERRORCODE]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Documents docs;
    docs.byAddress = c.documents;
    const VastResult r = docs.Resolve("w1");
    // With the code None in the first row, `error` alone does not reveal a failure; ok() and the
    // message must.
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.errors, c.errors);
  }
}

// A file that cannot be opened gives an empty string, which the caller asserts against.
std::string HouseAd(const std::string& name) {
  std::ifstream in(std::string(CURBSIDE_SOURCE_DIR) + "/assets/ads/vast/" + name + ".xml");
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The game's own house ads, served as scripts/serve-ads does: every address in them is relative
// to the document that holds it.
TEST(VastChain, ReadsTheHouseAds) {
  testing_support::HttpServer server;
  const char* names[] = {"curbside-banner",
                         "curbside-interstitial",
                         "curbside-interstitial-garage",
                         "curbside-interstitial-wrapped",
                         "video",
                         "rewardedVideo"};
  for (const char* name : names) {
    const std::string bytes = HouseAd(name);
    ASSERT_FALSE(bytes.empty()) << name;
    server.Add(std::string("/vast/") + name + ".xml", bytes);
  }
  engine::World world;
  // Resolves one served document by running frames until the callback fires, for at most five
  // seconds. The short sleep keeps the loop from spinning while the request is under way.
  auto resolve = [&](const std::string& name) {
    std::optional<VastResult> result;
    engine::ResolveVast(server.Url("/vast/" + name + ".xml"), kCap, engine::WebVastFetch(world),
                        [&](const VastResult& r) { result = r; });
    const auto start = std::chrono::steady_clock::now();
    while (!result && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
      world.Frame(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this lambda
    // returns a VastAd. On failure the caller gets an empty ad and trips over its own checks.
    EXPECT_TRUE(result && result->ok()) << name << ": " << (result ? result->message : "no answer");
    return result && result->ok() ? *result->ad : VastAd{};
  };
  // Builds the absolute form of a tracking address, which is what the relative ones in the
  // documents must resolve to.
  auto track = [&](const std::string& query) { return server.Url("/track/event?" + query); };

  const VastAd banner = resolve("curbside-banner");
  // The house banner has its own 1280x50 image, so the wide slot is filled exactly here.
  for (const auto& [width, height, file] :
       {std::tuple{320, 50, "banner_320x50.png"}, std::tuple{1280, 50, "banner_1280x50.png"},
        std::tuple{300, 250, "banner_300x250.png"}, std::tuple{468, 60, "banner_468x60.png"},
        std::tuple{728, 90, "banner_728x90.png"}}) {
    const auto choice = engine::ChooseImage(banner, width, height, false);
    ASSERT_NE(choice.chosen, nullptr) << file;
    EXPECT_EQ(choice.chosen->address, server.Url(std::string("/creatives/") + file));
  }

  const VastAd wrapped = resolve("curbside-interstitial-wrapped");
  const auto interstitial = engine::ChooseImage(wrapped, 1280, 720, true);
  ASSERT_NE(interstitial.chosen, nullptr);
  EXPECT_EQ(interstitial.chosen->address, server.Url("/creatives/interstitial_garage.png"));
  // The wrapper's impression comes before the inline ad's, which makes two. Its click and view
  // trackers must also have been merged into the image that was chosen, not just into the ad.
  EXPECT_EQ(wrapped.impressions.front(), track("e=impression&ad=house-wrapper"));
  EXPECT_EQ(wrapped.impressions.size(), 2u);
  EXPECT_EQ(interstitial.chosen->clickTracking.front(), track("e=click&ad=house-wrapper"));
  ASSERT_FALSE(interstitial.chosen->creativeView.empty());
  EXPECT_EQ(interstitial.chosen->creativeView.front(), track("e=creativeView&ad=house-wrapper"));
  EXPECT_EQ(engine::VastErrorAddress(wrapped.errors.front(), VastError::ProblemDisplaying),
            track("e=error&ad=house-wrapper&code=405"));
  EXPECT_NE(engine::ChooseImage(resolve("curbside-interstitial"), 1280, 720, true).chosen, nullptr);

  // The third value is the skip offset: the rewarded video must not have one.
  for (const auto& [name, seconds, skip] :
       {std::tuple{"video", 15.0, std::optional<double>(5)},
        std::tuple{"rewardedVideo", 20.0, std::optional<double>()}}) {
    const VastAd video = resolve(name);
    ASSERT_TRUE(video.linear) << name;
    EXPECT_DOUBLE_EQ(video.linear->duration, seconds);
    EXPECT_EQ(video.linear->skipOffset.has_value(), skip.has_value()) << name;
    const auto file = engine::ChooseMediaFile(video, 1280, 720);
    ASSERT_NE(file.chosen, nullptr) << name;
    // rfind with position 0 matches only at the start, so this tests that the address begins with
    // the creatives folder.
    EXPECT_EQ(file.chosen->address.rfind(server.Url("/creatives/"), 0), 0u) << file.chosen->address;
    // Seven is the number of events the player reports, the same set as in the first test's map.
    EXPECT_EQ(video.linear->tracking.size(), 7u) << name;
  }
}

TEST(VastChain, FollowsAChainOverTheWeb) {
  testing_support::HttpServer server;
  // The two documents sit in different folders and the wrapper names its target by absolute
  // address, which must be used as it stands.
  server.Add("/vast/banner.xml", Vast(Wrapper(server.Url("/net/inline.xml"), "w1")));
  server.Add("/net/inline.xml", Vast(InlineVideo()));
  engine::World world;
  std::optional<VastResult> result;
  engine::ResolveVast(server.Url("/vast/banner.xml"), kCap, engine::WebVastFetch(world),
                      [&](const VastResult& r) { result = r; });
  const auto start = std::chrono::steady_clock::now();
  // The web fetch delivers its answer through the world's frames, so without this loop the result
  // would stay empty. Five seconds bounds a run in which no answer comes.
  while (!result && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    world.Frame(1.0 / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->ok()) << result->message;
  EXPECT_EQ(result->ad->impressions.size(), 2u);
  // The target is requested once only; a repeated fetch would show up here.
  EXPECT_EQ(server.Hits("/net/inline.xml"), 1);
}

}  // namespace
