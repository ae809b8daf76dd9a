#pragma once
// Reads IAB VAST documents (4.x, and 2.0 and 3.0) into plain data: the ad's impression and
// error addresses, its linear video and its static images. Pure: bytes in, data out.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Settings;

// The standard VAST error codes this reader and its players report.
enum class VastError {
  None = 0,
  XmlParsing = 100,
  Schema = 101,
  VersionNotSupported = 102,
  WrapperTimeout = 301,  // a wrapper's address timed out or could not be fetched
  WrapperLimit = 302,    // too many wrappers, or a wrapper that leads back into its chain
  NoAd = 303,            // no ad in the response, even after wrappers
  FileNotFound = 401,
  NoSupportedMedia = 403,
  ProblemDisplaying = 405,
};

// The error address with [ERRORCODE] (raw or %-encoded) replaced by the three-digit code.
std::string VastErrorAddress(std::string_view address, VastError code);

enum class VastEvent { Start, FirstQuartile, Midpoint, ThirdQuartile, Complete, Skip, Close };

// A point in a linear ad: seconds from its start, or a percentage of its duration.
struct VastOffset {
  bool percent = false;
  double value = 0;
  double Seconds(double duration) const { return percent ? duration * value / 100.0 : value; }
};

// "HH:MM:SS" or "HH:MM:SS.mmm" as seconds; nothing for anything else.
std::optional<double> ParseVastTime(std::string_view text);
// A skipoffset: a time as above or "N%" (0 to 100).
std::optional<VastOffset> ParseVastOffset(std::string_view text);

struct VastMediaFile {
  std::string address;
  std::string type;      // the MIME type, "video/mp4"
  std::string delivery;  // "progressive" or "streaming"; may be empty
  int width = 0;
  int height = 0;
};

struct VastLinear {
  double duration = 0;  // seconds
  std::optional<VastOffset> skipOffset;
  std::vector<VastMediaFile> mediaFiles;
  std::map<VastEvent, std::vector<std::string>> tracking;
  std::string clickThrough;
  std::vector<std::string> clickTracking;
};

// A NonLinear or Companion static image.
struct VastImage {
  std::string address;
  std::string creativeType;  // the MIME type, "image/png"
  int width = 0;
  int height = 0;
  std::string clickThrough;
  std::vector<std::string> clickTracking;
  std::vector<std::string> creativeView;  // tracking for when it is shown
};

struct VastAd {
  std::string id;
  bool wrapper = false;
  std::string adTagAddress;  // a wrapper's VASTAdTagURI
  bool followAdditionalWrappers = true;
  std::vector<std::string> impressions;
  std::vector<std::string> errors;  // with [ERRORCODE] still in them
  // A wrapper's linear holds only tracking and click tracking, for merging into the final ad.
  std::optional<VastLinear> linear;
  std::vector<VastImage> images;
};

struct VastDocument {
  VastError error = VastError::None;
  std::string message;              // what went wrong, empty on success
  std::vector<std::string> errors;  // the root's Error addresses (a no-ad answer's)
  std::vector<VastAd> ads;          // in document order; never empty on success
  bool ok() const { return error == VastError::None; }
};

// `reference` resolved against `base` as a link in a page is (RFC 3986): an absolute address
// stays as it is, "../creatives/a.png" in http://h/ads/vast/x.xml is http://h/ads/creatives/a.png.
std::string ResolveVastAddress(std::string_view base, std::string_view reference);

// Resolves every address in `doc` against `base`, the address the document came from.
void ResolveVastAddresses(VastDocument& doc, std::string_view base);

// Parses one document; its addresses stay as written. A document over `byteCap` bytes is refused
// unread.
VastDocument ReadVast(std::string_view bytes, std::size_t byteCap);

// The byte cap of a VAST document: the web_cap_document setting.
std::size_t VastByteCap(const Settings& settings);

// What a player here takes from an ad, or why it takes nothing: 401 when the ad has no such
// creative at all, 403 when it has some but none will do.
template <class T>
struct VastChoice {
  const T* chosen = nullptr;
  VastError error = VastError::None;
};

// The video: progressive video/mp4, the largest that fits in width x height, else the
// smallest there is.
VastChoice<VastMediaFile> ChooseMediaFile(const VastAd& ad, int width, int height);

// The image for a slot of width x height: a PNG of exactly that size, else the largest that
// fits inside it. A full-screen slot takes the PNG whose shape is closest to the screen's
// (it is scaled to fit), the larger on a tie.
VastChoice<VastImage> ChooseImage(const VastAd& ad, int width, int height, bool fullScreen);

}  // namespace engine
