/*
 * Turns VAST XML into the plain structures of the header, then answers what a player asks of them.
 * ReadVast checks size, syntax, root element and version in that order before it walks the Ad
 * elements, and the first failure stops it. Addresses leave it as written, so ResolveVastAddresses
 * has to run on the document before relative ones can be fetched. ChooseMediaFile and ChooseImage
 * then pick from a finished ad and return pointers into it, which hold only while that ad lives
 * unchanged. There is no shared state: results depend on the arguments alone.
 */
#include "platform/ads/vast_reader.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/settings.h"

namespace engine {
namespace {

// Blank text returns early because substr with npos as its start would throw.
std::string_view Trim(std::string_view text) {
  const char* space = " \t\r\n";
  const size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The element's text, CDATA or not, without the whitespace around it.
std::string Text(const pugi::xml_node& node) {
  // The text may be split over several text and CDATA nodes, so the pieces are joined first and
  // trimmed once at the end; spaces between pieces survive. Child elements add nothing. A null
  // node has no children and gives an empty string, so callers can pass the result of a failed
  // child() lookup without a test.
  std::string text;
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text += child.value();
    }
  }
  return std::string(Trim(text));
}

// The texts of every `name` child that has one.
void AppendTexts(const pugi::xml_node& parent, const char* name, std::vector<std::string>& out) {
  for (const pugi::xml_node& child : parent.children(name)) {
    std::string text = Text(child);
    if (!text.empty()) out.push_back(std::move(text));
  }
}

// A missing, unreadable or negative size becomes 0, so later code has a single value for "no size
// given". BestImage leaves such images out.
int Dimension(const pugi::xml_node& node, const char* name) {
  const int value = node.attribute(name).as_int(0);
  return value > 0 ? value : 0;
}

// Takes one or two decimal digits and no sign or space, so the result lies in 0 to 99. On failure
// `value` may already be changed ("5x" leaves 5), so it counts only when true comes back.
bool ParseDigits(std::string_view text, int& value) {
  if (text.empty() || text.size() > 2) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// The match is case-sensitive. A name that is not listed gives nothing, and ReadLinear then drops
// that Tracking element instead of failing the document.
std::optional<VastEvent> EventNamed(std::string_view name) {
  if (name == "start") return VastEvent::Start;
  if (name == "firstQuartile") return VastEvent::FirstQuartile;
  if (name == "midpoint") return VastEvent::Midpoint;
  if (name == "thirdQuartile") return VastEvent::ThirdQuartile;
  if (name == "complete") return VastEvent::Complete;
  if (name == "skip") return VastEvent::Skip;
  // VAST 2.0 says close, 3.0 and later closeLinear.
  if (name == "close" || name == "closeLinear") return VastEvent::Close;
  return std::nullopt;
}

VastLinear ReadLinear(const pugi::xml_node& node) {
  VastLinear linear;
  // An absent or malformed Duration leaves the default of 0 and is no error. The same leniency
  // runs through this function: pugixml returns null nodes for missing children, and looping over
  // those does nothing, so a wrapper's Linear without MediaFiles goes through the same path.
  if (auto seconds = ParseVastTime(Text(node.child("Duration")))) linear.duration = *seconds;
  if (const pugi::xml_attribute skip = node.attribute("skipoffset")) {
    linear.skipOffset = ParseVastOffset(skip.value());
  }
  for (const pugi::xml_node& file : node.child("MediaFiles").children("MediaFile")) {
    VastMediaFile media;
    media.address = Text(file);
    media.type = file.attribute("type").value();
    media.delivery = file.attribute("delivery").value();
    media.width = Dimension(file, "width");
    media.height = Dimension(file, "height");
    // An entry without an address could never be fetched, so it is dropped here and does not count
    // when ChooseMediaFile asks whether there are files at all.
    if (!media.address.empty()) linear.mediaFiles.push_back(std::move(media));
  }
  for (const pugi::xml_node& tracking : node.child("TrackingEvents").children("Tracking")) {
    const auto event = EventNamed(tracking.attribute("event").value());
    std::string address = Text(tracking);
    // One event may be listed several times; the addresses pile up in document order. The map gets
    // an entry only for an event with at least one address.
    if (event && !address.empty()) linear.tracking[*event].push_back(std::move(address));
  }
  const pugi::xml_node clicks = node.child("VideoClicks");
  linear.clickThrough = Text(clicks.child("ClickThrough"));
  AppendTexts(clicks, "ClickTracking", linear.clickTracking);
  return linear;
}

// A NonLinear or Companion with a StaticResource; `prefix` names its click elements.
// A wrapper's come without a resource: they only carry tracking for the final ad's images.
std::optional<VastImage> ReadImage(const pugi::xml_node& node, const std::string& prefix,
                                   bool wrapper) {
  const pugi::xml_node resource = node.child("StaticResource");
  VastImage image;
  image.address = Text(resource);
  // The address decides whether there is an image at all: an inline ad's element with, say, only
  // an HTML resource is left out, and ChooseImage does not see it.
  if (image.address.empty() && !wrapper) return std::nullopt;
  image.creativeType = resource.attribute("creativeType").value();
  image.width = Dimension(node, "width");
  image.height = Dimension(node, "height");
  // The element names are built from the prefix: "Companion" gives CompanionClickThrough and
  // CompanionClickTracking.
  image.clickThrough = Text(node.child((prefix + "ClickThrough").c_str()));
  AppendTexts(node, (prefix + "ClickTracking").c_str(), image.clickTracking);
  for (const pugi::xml_node& tracking : node.child("TrackingEvents").children("Tracking")) {
    if (std::string_view(tracking.attribute("event").value()) == "creativeView") {
      std::string address = Text(tracking);
      if (!address.empty()) image.creativeView.push_back(std::move(address));
    }
  }
  return image;
}

void ReadCreatives(const pugi::xml_node& body, VastAd& ad) {
  for (const pugi::xml_node& creative : body.child("Creatives").children("Creative")) {
    // The first Linear in the document wins and later ones are passed over, while images are
    // collected from every Creative. ReadImage depends on ad.wrapper, so the caller must have set
    // it before this function runs.
    if (const pugi::xml_node linear = creative.child("Linear"); linear && !ad.linear) {
      ad.linear = ReadLinear(linear);
    }
    for (const pugi::xml_node& nonLinear : creative.child("NonLinearAds").children("NonLinear")) {
      if (auto image = ReadImage(nonLinear, "NonLinear", ad.wrapper))
        ad.images.push_back(std::move(*image));
    }
    for (const pugi::xml_node& companion : creative.child("CompanionAds").children("Companion")) {
      if (auto image = ReadImage(companion, "Companion", ad.wrapper))
        ad.images.push_back(std::move(*image));
    }
  }
}

// RFC 3986 5.2.4: "a/./b/../c" is "a/c".
std::string RemoveDotSegments(std::string_view in) {
  // Moves one segment at a time from `in` to `out`, each with its leading slash. For "/a/b/../c",
  // `out` grows to "/a/b", the ".." cuts it back to "/a", and "/c" makes it "/a/c".
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./") || in.starts_with("/./")) {
      // Two characters go, not three: the slash after the dot has to stay as the start of the next
      // segment.
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      const size_t cut = out.rfind('/');
      // With no slash left to cut at, `out` becomes empty, so surplus ".." segments cannot climb
      // above the root: "/../../a" ends as "/a".
      out.resize(cut == std::string::npos ? 0 : cut);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // The search starts at 1 to step over the segment's own leading slash; from 0 it would find
      // that slash and nothing would be consumed.
      const size_t next = in.find('/', 1);
      out += in.substr(0, next);
      in = next == std::string_view::npos ? std::string_view() : in.substr(next);
    }
  }
  return out;
}

// A colon alone is not enough: what stands before it must start with a letter and hold only
// letters, digits, '+', '-' or '.'. So "img/a:b.png" is a relative path, because of the slash
// before its colon.
bool HasScheme(std::string_view address) {
  const size_t colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = address[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) {
      return false;
    }
  }
  return true;
}

void ResolveIn(std::string_view base, std::string& address) {
  // An empty address means the ad gave none and must stay empty. ResolveVastAddress would turn it
  // into the base itself, and a missing click-through would then open the VAST document.
  if (!address.empty()) address = ResolveVastAddress(base, address);
}

void ResolveIn(std::string_view base, std::vector<std::string>& addresses) {
  for (std::string& address : addresses) ResolveIn(base, address);
}

bool IsPng(const VastImage& image) {
  return image.creativeType == "image/png";
}

}  // namespace

std::string VastErrorAddress(std::string_view address, VastError code) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(code));
  std::string out(address);
  for (const std::string_view macro :
       {std::string_view("[ERRORCODE]"), std::string_view("%5BERRORCODE%5D")}) {
    // Each search resumes after the digits just written, so replaced text is not scanned again.
    // With code 303, "e?c=[ERRORCODE]" becomes "e?c=303"; an address without the macro comes back
    // unchanged.
    for (size_t at = out.find(macro); at != std::string::npos; at = out.find(macro, at)) {
      out.replace(at, macro.size(), digits);
      at += std::strlen(digits);
    }
  }
  return out;
}

std::string ResolveVastAddress(std::string_view base, std::string_view reference) {
  if (HasScheme(reference) || base.empty()) return std::string(reference);
  // The base's fragment never carries over to the result, so it is cut before any of the cases
  // below.
  base = base.substr(0, base.find('#'));
  const size_t schemeEnd = base.find(':');
  if (schemeEnd == std::string_view::npos) return std::string(reference);
  // A reference such as "//cdn/a.png" brings its own host and takes only the scheme, colon
  // included, from the base.
  if (reference.starts_with("//"))
    return std::string(base.substr(0, schemeEnd + 1)) + std::string(reference);
  size_t pathStart = schemeEnd + 1;
  if (base.substr(pathStart).starts_with("//")) {
    pathStart = base.find_first_of("/?", pathStart + 2);
    if (pathStart == std::string_view::npos) pathStart = base.size();
  }
  const std::string_view origin = base.substr(0, pathStart);
  const std::string_view baseRest = base.substr(pathStart);
  const std::string_view basePath = baseRest.substr(0, baseRest.find('?'));
  // Nothing but a fragment keeps the base's path and query; a reference that starts with '?' keeps
  // the path and replaces the query.
  if (reference.empty() || reference[0] == '#') return std::string(base) + std::string(reference);
  if (reference[0] == '?')
    return std::string(origin) + std::string(basePath) + std::string(reference);
  // npos is the largest size_t, so the minimum is whichever mark comes first, or npos when there
  // is neither. The tail is set aside so that dots and slashes in a query are not treated as path
  // segments.
  const size_t queryAt = std::min(reference.find('?'), reference.find('#'));
  const std::string_view refPath = reference.substr(0, queryAt);
  const std::string_view refTail =
      queryAt == std::string_view::npos ? std::string_view() : reference.substr(queryAt);
  std::string merged;
  if (refPath.starts_with('/')) {
    merged = refPath;
  } else {
    // The reference replaces what follows the last slash of the base path: "../creatives/a.png" is
    // merged to "/ads/vast/../creatives/a.png" and then reduced to "/ads/creatives/a.png". A base
    // without a path counts as "/".
    const size_t slash = basePath.rfind('/');
    merged = slash == std::string_view::npos ? std::string("/")
                                             : std::string(basePath.substr(0, slash + 1));
    merged += refPath;
  }
  return std::string(origin) + RemoveDotSegments(merged) + std::string(refTail);
}

void ResolveVastAddresses(VastDocument& doc, std::string_view base) {
  ResolveIn(base, doc.errors);
  for (VastAd& ad : doc.ads) {
    ResolveIn(base, ad.adTagAddress);
    ResolveIn(base, ad.impressions);
    ResolveIn(base, ad.errors);
    if (ad.linear) {
      for (VastMediaFile& file : ad.linear->mediaFiles) ResolveIn(base, file.address);
      for (auto& [event, addresses] : ad.linear->tracking) ResolveIn(base, addresses);
      ResolveIn(base, ad.linear->clickThrough);
      ResolveIn(base, ad.linear->clickTracking);
    }
    for (VastImage& image : ad.images) {
      ResolveIn(base, image.address);
      ResolveIn(base, image.clickThrough);
      ResolveIn(base, image.clickTracking);
      ResolveIn(base, image.creativeView);
    }
  }
}

std::optional<double> ParseVastTime(std::string_view text) {
  text = Trim(text);
  // The length is tested first, since the two colon tests index into the text. Hours need exactly
  // two digits too, so "0:00:15" is refused.
  if (text.size() < 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  if (!ParseDigits(text.substr(0, 2), hours) || !ParseDigits(text.substr(3, 2), minutes) ||
      !ParseDigits(text.substr(6, 2), seconds) || minutes > 59 || seconds > 59) {
    return std::nullopt;
  }
  double fraction = 0;
  if (text.size() > 8) {
    const std::string_view rest = text.substr(9);
    // A dot must be followed by one to three digits. "00:01:30.5" reads as 90.5 seconds: the first
    // digit counts tenths, the next hundredths.
    if (text[8] != '.' || rest.empty() || rest.size() > 3) return std::nullopt;
    double scale = 0.1;
    for (char c : rest) {
      if (c < '0' || c > '9') return std::nullopt;
      fraction += (c - '0') * scale;
      scale /= 10;
    }
  }
  return hours * 3600.0 + minutes * 60.0 + seconds + fraction;
}

std::optional<VastOffset> ParseVastOffset(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.back() == '%') {
    const std::string number(text.substr(0, text.size() - 1));
    // strtod would also take signs, exponents, "inf" and "nan", so the characters are checked
    // beforehand. What passes but is no number, such as "1.2.3" or ".", is caught by the test on
    // `end` below.
    if (number.empty() || number.find_first_not_of("0123456789.") != std::string::npos) {
      return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (*end != '\0' || !std::isfinite(value) || value > 100) return std::nullopt;
    return VastOffset{true, value};
  }
  if (auto seconds = ParseVastTime(text)) return VastOffset{false, *seconds};
  return std::nullopt;
}

VastDocument ReadVast(std::string_view bytes, std::size_t byteCap) {
  VastDocument doc;
  // The ads read so far are discarded, but doc.errors stays, so the caller can still report a
  // failure to the root's Error addresses once those have been read.
  auto fail = [&doc](VastError error, std::string message) {
    doc.error = error;
    doc.message = std::move(message);
    doc.ads.clear();
    return doc;
  };
  if (bytes.size() > byteCap) {
    return fail(VastError::XmlParsing, "document of " + std::to_string(bytes.size()) +
                                           " bytes is over the cap of " + std::to_string(byteCap));
  }
  pugi::xml_document xml;
  const pugi::xml_parse_result parsed =
      xml.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    return fail(VastError::XmlParsing, std::string("XML error at byte ") +
                                           std::to_string(parsed.offset) + ": " +
                                           parsed.description());
  }
  const pugi::xml_node root = xml.document_element();
  if (std::string_view(root.name()) != "VAST") {
    return fail(VastError::Schema, "the root element is not VAST");
  }
  // Read before the version check so that a document refused for its version or for having no ads
  // still says where to report it.
  AppendTexts(root, "Error", doc.errors);
  const std::string_view version = root.attribute("version").value();
  // Only the first character counts, so "4.2" is 4. A missing version becomes 0 and is refused.
  const int major = version.empty() ? 0 : version[0] - '0';
  if (major < 2 || major > 4) {
    return fail(VastError::VersionNotSupported,
                "VAST version \"" + std::string(version) + "\" is not 2, 3 or 4");
  }
  for (const pugi::xml_node& node : root.children("Ad")) {
    VastAd ad;
    ad.id = node.attribute("id").value();
    // InLine is looked for first, and Wrapper only when there is none. One Ad that breaks the
    // rules fails the whole document, including good ads before it.
    pugi::xml_node body = node.child("InLine");
    if (!body) {
      body = node.child("Wrapper");
      if (!body) return fail(VastError::Schema, "an Ad holds neither InLine nor Wrapper");
      ad.wrapper = true;
      ad.adTagAddress = Text(body.child("VASTAdTagURI"));
      if (ad.adTagAddress.empty()) return fail(VastError::Schema, "a Wrapper has no VASTAdTagURI");
      ad.followAdditionalWrappers = body.attribute("followAdditionalWrappers").as_bool(true);
    }
    AppendTexts(body, "Impression", ad.impressions);
    AppendTexts(body, "Error", ad.errors);
    ReadCreatives(body, ad);
    doc.ads.push_back(std::move(ad));
  }
  if (doc.ads.empty()) return fail(VastError::NoAd, "the document holds no ad");
  return doc;
}

std::size_t VastByteCap(const Settings& settings) {
  return static_cast<std::size_t>(settings.GetNumber("web_cap_document"));
}

VastChoice<VastMediaFile> ChooseMediaFile(const VastAd& ad, int width, int height) {
  if (!ad.linear || ad.linear->mediaFiles.empty()) return {nullptr, VastError::FileNotFound};
  const VastLinear& linear = *ad.linear;
  const VastMediaFile* fitting = nullptr;
  const VastMediaFile* smallest = nullptr;
  // Widened before multiplying, so the product is computed in long.
  auto area = [](const VastMediaFile* f) { return static_cast<long>(f->width) * f->height; };
  for (const VastMediaFile& file : linear.mediaFiles) {
    if (file.type != "video/mp4" || (!file.delivery.empty() && file.delivery != "progressive")) {
      continue;
    }
    // The comparisons are strict, so of two equal areas the earlier file stays. For 1280x720, a
    // choice of 640x360, 1280x720 and 1920x1080 gives 1280x720; with 1920x1080 and 2560x1440 alone
    // nothing fits, and the smaller of them is taken.
    if (file.width <= width && file.height <= height && (!fitting || area(&file) > area(fitting))) {
      fitting = &file;
    }
    if (!smallest || area(&file) < area(smallest)) smallest = &file;
  }
  if (fitting) return {fitting, VastError::None};
  if (smallest) return {smallest, VastError::None};
  return {nullptr, VastError::NoSupportedMedia};
}

namespace {

const VastImage* BestImage(const std::vector<VastImage>& images, int width, int height,
                           bool fullScreen) {
  const VastImage* best = nullptr;
  if (fullScreen) {
    if (width <= 0 || height <= 0) return nullptr;
    // Shapes are compared by the logarithm of width over height, so twice as wide and half as wide
    // are equally far off (both about 0.69); a plain difference of ratios would favour the narrow
    // one.
    const double screen = std::log(static_cast<double>(width) / height);
    double bestMismatch = std::numeric_limits<double>::infinity();
    for (const VastImage& image : images) {
      if (!IsPng(image) || image.width <= 0 || image.height <= 0) continue;
      const double mismatch =
          std::abs(std::log(static_cast<double>(image.width) / image.height) - screen);
      // Mismatches within 1e-9 count as a tie, since equal shapes may differ by rounding: on a
      // 1280x720 screen, 640x360 and 1280x720 tie and the larger area wins. Keeping the lower
      // mismatch stops a row of near ties from letting the bound creep upwards.
      if (mismatch < bestMismatch - 1e-9 ||
          (mismatch < bestMismatch + 1e-9 && best &&
           image.width * image.height > best->width * best->height)) {
        best = &image;
        bestMismatch = std::min(mismatch, bestMismatch);
      }
    }
    return best;
  }
  for (const VastImage& image : images) {
    if (!IsPng(image) || image.width <= 0 || image.height <= 0) continue;
    // An exact match ends the search, so the first one in document order is taken.
    if (image.width == width && image.height == height) return &image;
    if (image.width <= width && image.height <= height &&
        (!best || image.width * image.height > best->width * best->height)) {
      best = &image;
    }
  }
  return best;
}

}  // namespace

VastChoice<VastImage> ChooseImage(const VastAd& ad, int width, int height, bool fullScreen) {
  if (ad.images.empty()) return {nullptr, VastError::FileNotFound};
  if (const VastImage* image = BestImage(ad.images, width, height, fullScreen)) {
    return {image, VastError::None};
  }
  return {nullptr, VastError::NoSupportedMedia};
}

}  // namespace engine
