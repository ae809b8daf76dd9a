/*
 * Keeps the game's configurable values by name: a fixed table gives each one a kind, a default and
 * a description, and a map holds the values set over those defaults. Set passes a value through
 * Fault, which picks a rule by the setting's kind, and stores it just when no fault comes back.
 * Get prefers the stored value and otherwise expands the default, filling its {name} parts by
 * calling itself. The address functions at the end join paths to the configured ad server and give
 * an empty string when there is none.
 */
#include "platform/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/app.h"
#include "platform/engine/log.h"
#include "platform/net/ping_packet.h"

namespace engine {
namespace {

constexpr const char* kLog = "Settings";
// Compared with a byte count, so text outside ASCII reaches the limit sooner: 50 two-byte UTF-8
// characters fill it.
constexpr size_t kMaxTextLength = 100;

// Only the store's own public pages are named here: with nothing configured the game knows no
// other host.
constexpr SettingInfo kSettings[]{
    {"app_id", SettingKind::PackageName, "com.curbside.game",
     "the store's identifier of this application (its package name)"},
    {"maker_name", SettingKind::Text, "Curbside", "the maker's name as the store lists it"},
    {"rate_address", SettingKind::Address, "https://play.google.com/store/apps/details?id={app_id}",
     "this game's page in the store (Rate Us, Rate)"},
    {"more_apps_address", SettingKind::OptionalAddress,
     "https://play.google.com/store/search?q=pub:{maker_name}&c=apps",
     "the store's list of the maker's apps (More Apps); empty hides the button"},
    {"maker_page_address", SettingKind::OptionalAddress,
     "https://play.google.com/store/apps/developer?id={maker_name}",
     "the maker's page in the store (Our Games); empty hides the button"},
    {"privacy_policy_address", SettingKind::OptionalAddress, "",
     "the privacy policy on the web; empty shows the one that ships with the game"},
    {"ad_server", SettingKind::ServerAddress, "",
     "base address of the ads, remote settings and cross-promotion (--ad-server); empty for none"},
    {"web_connect_timeout", SettingKind::Seconds, "5",
     "seconds a download may take to reach its server"},
    {"web_transfer_timeout", SettingKind::Seconds, "15",
     "seconds a whole download may take, connection included"},
    {"web_cap_document", SettingKind::ByteCount, "262144",
     "bytes a downloaded document (settings, descriptor) may have"},
    {"web_cap_image", SettingKind::ByteCount, "2097152", "bytes a downloaded image may have"},
    {"web_cap_video", SettingKind::ByteCount, "16777216", "bytes a downloaded video may have"},
    {"ping_target", SettingKind::Ipv4Address, "",
     "IPv4 address the connection check pings (--ping-target); empty for none"},
    {"ping_cap", SettingKind::Seconds, "2",
     "seconds of real time after which a ping ends with no answer"},
    {"ping_timeout", SettingKind::Seconds, "1",
     "seconds of game time an advert placement waits for the connection check's ping"},
    {"ad_app_id", SettingKind::Text, "{app_id}", "the display ad network's application identifier"},
    {"display_banner_id", SettingKind::Text, "curbside-banner",
     "the display ad network's banner ad unit"},
    {"display_interstitial_id", SettingKind::Text, "curbside-interstitial",
     "the display ad network's interstitial ad unit"},
    {"video_ads_id", SettingKind::Text, "{app_id}", "the video ad network's game identifier"},
    {"banner_position", SettingKind::Text, "Top",
     "where the gameplay banner sits: Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, "
     "Center"},
    {"banner_size", SettingKind::Text, "Banner",
     "the banner's size: Banner, SmartBanner, MediumRectangle, IABBanner, Leaderboard"},
    {"test_device_id", SettingKind::Text, "358240051111110",
     "the 15-digit identifier of the device the ad networks treat as a test device"},
    {"traffic_cars", SettingKind::OptionalCount, "",
     "traffic cars in the city (--traffic); empty for one a block and a second on five"},
};

// The result points into the constant table, so it stays valid for the whole run. Null means an
// unknown name, which callers must check.
const SettingInfo* Find(std::string_view name) {
  for (const auto& s : kSettings) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// ASCII ranges on purpose: the answer does not depend on the locale, and the bytes of a multi-byte
// character are not letters, so QueryValue encodes them.
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Dot-separated parts, at least two, each a letter followed by letters, digits or '_'.
bool IsPackageName(std::string_view text) {
  int parts = 0;
  size_t start = 0;
  // Equality lets the loop run once more on the empty part after a trailing dot: "com." leaves
  // start at 4, the text's size, and that empty part is refused. Empty text is refused the same
  // way.
  while (start <= text.size()) {
    // The last part has no dot after it; the minimum turns "not found" into the end of the text.
    const size_t dot = std::min(text.find('.', start), text.size());
    const std::string_view part = text.substr(start, dot - start);
    if (part.empty() || !IsLetter(part[0])) return false;
    for (const char c : part) {
      if (!IsLetter(c) && !IsDigit(c) && c != '_') return false;
    }
    ++parts;
    start = dot + 1;
  }
  return parts >= 2;
}

bool HasControlByte(std::string_view text) {
  for (const char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20, so
    // accented letters would be refused.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// Digits with at most one '.', something on each side of it: no sign, exponent or spaces.
bool IsDecimal(std::string_view text) {
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  // Only the first dot splits the text. In "1.2.3" the fraction is "2.3", whose own dot then fails
  // the digit test.
  const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  if (whole.empty() || (dot != std::string_view::npos && fraction.empty())) return false;
  return std::all_of(whole.begin(), whole.end(), IsDigit) &&
         std::all_of(fraction.begin(), fraction.end(), IsDigit);
}

// Why `text` cannot be a base to fetch documents under, or null when it can.
const char* ServerAddressRefusal(std::string_view text) {
  if (const char* why = AddressRefusal(text)) return why;
  // The scheme is lowered in a copy, so one written in capitals is accepted too.
  std::string scheme(text.substr(0, text.find("://")));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme != "http" && scheme != "https") return "only http and https are fetched";
  // The 3 steps over the "://" after the scheme: with "http" the rest begins at character 7.
  const std::string_view rest = text.substr(scheme.size() + 3);
  // A third slash right after the scheme means that the host was left out.
  if (rest.empty() || rest.front() == '/') return "no host";
  // The documents' paths go after the base: a query or a fragment would swallow them.
  if (rest.find_first_of("?#") != std::string_view::npos) return "a query or fragment";
  return nullptr;
}

// The value as it can go into a message: short, one line.
std::string Shown(std::string_view value) {
  return "'" + Printable(value, 60) + "'";
}

}  // namespace

std::span<const SettingInfo> SettingTable() {
  return kSettings;
}

// Percent-encodes each byte except ASCII letters, digits and "-._~", so the result can stand
// inside a query or a single path segment: "a b&c" becomes "a%20b%26c".
std::string QueryValue(std::string_view text) {
  constexpr const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    if (IsLetter(ch) || IsDigit(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      out += ch;
      continue;
    }
    // Unsigned, so that both halves index kHex within 0 to 15: byte 0xC3 gives 'C' and '3'.
    const auto c = static_cast<unsigned char>(ch);
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xf];
  }
  return out;
}

// Returns the complaint ready for the log, or nullopt when the value is acceptable. It changes
// nothing, so a value can be tested without being set.
std::optional<std::string> Settings::Fault(std::string_view name, std::string_view value) {
  const SettingInfo* info = Find(name);
  const std::string setting(name);
  if (info == nullptr) return "no setting named " + Shown(name);
  switch (info->kind) {
    case SettingKind::PackageName:
      if (IsPackageName(value)) return std::nullopt;
      return setting + " takes a package name such as com.curbside.game, not " + Shown(value);
    case SettingKind::Text:
      // Empty text passes. Set on a name that a default refers to, it makes that whole default
      // come out empty in Get.
      if (HasControlByte(value)) return setting + " takes one line of text, not " + Shown(value);
      if (value.size() > kMaxTextLength) {
        return setting + " takes at most " + std::to_string(kMaxTextLength) + " characters";
      }
      return std::nullopt;
    case SettingKind::OptionalAddress:
      if (value.empty()) return std::nullopt;
      [[fallthrough]];
    case SettingKind::Address:
      if (const char* why = AddressRefusal(value)) {
        return setting + " takes an http://, https:// or market:// address, not " + Shown(value) +
               " (" + why + ")";
      }
      return std::nullopt;
    case SettingKind::ServerAddress:
      if (value.empty()) return std::nullopt;
      if (const char* why = ServerAddressRefusal(value)) {
        return setting + " takes an http:// or https:// base such as http://127.0.0.1:8765/, not " +
               Shown(value) + " (" + why + ")";
      }
      return std::nullopt;
    case SettingKind::Seconds: {
      constexpr double kMaxSeconds = 3600;
      // IsDecimal comes first because strtod alone would also take "1e3", "inf", hexadecimal and
      // leading spaces. The copy into a string supplies the terminating zero that a string_view
      // lacks.
      if (value.size() <= 12 && IsDecimal(value)) {
        const double seconds = std::strtod(std::string(value).c_str(), nullptr);
        // "0.0" is a well-formed decimal but is refused here, while 3600 itself is accepted.
        if (seconds > 0 && seconds <= kMaxSeconds) return std::nullopt;
      }
      return setting + " takes seconds above 0 and at most 3600, such as 5 or 0.25, not " +
             Shown(value);
    }
    case SettingKind::ByteCount: {
      // 2 to the power 30 is 1073741824, the limit spelled out in the message below; keep the two
      // in step.
      constexpr unsigned long long kMaxBytes = 1ull << 30;
      // Ten characters are enough for the limit, and even 9999999999 fits the type, so the
      // conversion cannot overflow before the range check.
      if (value.size() <= 10 && IsDecimal(value) && value.find('.') == std::string_view::npos) {
        const unsigned long long bytes = std::strtoull(std::string(value).c_str(), nullptr, 10);
        if (bytes >= 1 && bytes <= kMaxBytes) return std::nullopt;
      }
      return setting + " takes a whole number of bytes from 1 to 1073741824, not " + Shown(value);
    }
    case SettingKind::Ipv4Address:
      if (value.empty() || icmp::ParseIpv4(value)) return std::nullopt;
      return setting + " takes an IPv4 address such as 127.0.0.1, not " + Shown(value);
    case SettingKind::OptionalCount: {
      constexpr unsigned long kMaxCount = 1000;
      if (value.empty()) return std::nullopt;
      // Four characters are enough for 1000. A zero is a real value here, distinct from the empty
      // text accepted above.
      if (value.size() <= 4 && IsDecimal(value) && value.find('.') == std::string_view::npos &&
          std::strtoul(std::string(value).c_str(), nullptr, 10) <= kMaxCount) {
        return std::nullopt;
      }
      return setting + " takes a whole number from 0 to 1000, or nothing, not " + Shown(value);
    }
  }
  return std::nullopt;
}

// A refused value is logged and leaves the earlier one, or the default, in force.
bool Settings::Set(std::string_view name, std::string_view value) {
  if (auto fault = Fault(name, value)) {
    Log::Error(kLog, *fault);
    return false;
  }
  // An accepted empty value is stored as well, and from then on hides the default: this is how an
  // optional address is switched off.
  values_.insert_or_assign(std::string(name), std::string(value));
  return true;
}

// The recursion ends because no default leads back to itself: rate_address asks for app_id, whose
// default has no braces. A new default must keep to that, or Get would not return.
std::string Settings::Get(std::string_view name) const {
  // A value that was set is returned as it stands; braces in it are not expanded, unlike those in
  // a default.
  if (auto it = values_.find(name); it != values_.end()) return it->second;
  const SettingInfo* info = Find(name);
  if (info == nullptr) {
    Log::Error(kLog, "no setting named " + Shown(name));
    return {};
  }
  const std::string_view text = info->defaultValue;
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find('{', at);
    if (open == std::string_view::npos) {
      out += text.substr(at);
      break;
    }
    const size_t close = text.find('}', open);
    // An opening brace without a closing one is not a reference: the remainder is copied
    // literally.
    if (close == std::string_view::npos) {
      out += text.substr(at);
      break;
    }
    out += text.substr(at, open - at);
    // The name lies strictly between the braces: for "{app_id}" open is 0 and close is 7, which
    // leaves 6 characters.
    const std::string part = Get(text.substr(open + 1, close - open - 1));
    // One empty part empties the whole value: with maker_name set to nothing, more_apps_address is
    // empty instead of a search for nobody.
    if (part.empty()) return {};
    // Encoding also applies where the default is no address, as in ad_app_id. A valid package name
    // passes through unchanged, having just letters, digits, '.' and '_'.
    out += QueryValue(part);
    at = close + 1;
  }
  return out;
}

// Unknown, empty and non-decimal values give 0, so an unset traffic_cars looks the same as one set
// to 0. Code that must tell them apart has to use Get.
double Settings::GetNumber(std::string_view name) const {
  const std::string value = Get(name);
  if (!IsDecimal(value)) return 0;
  return std::strtod(value.c_str(), nullptr);
}

namespace {

std::string OnAdServer(const Settings& settings, std::string_view path) {
  std::string base = settings.Get("ad_server");
  if (base.empty()) return {};
  // A base ending in "/ads" and one ending in "/ads/" both give "/ads/settings.json".
  if (base.back() != '/') base += '/';
  return base + std::string(path);
}

}  // namespace

std::string RemoteSettingsAddress(const Settings& settings) {
  return OnAdServer(settings, "settings.json");
}

std::string PromoDescriptorAddress(const Settings& settings) {
  return OnAdServer(settings, "promo/descriptor.json");
}

std::string VastAddress(const Settings& settings, std::string_view adUnit) {
  // The unit is encoded so that a slash in it cannot add a path level: "a/b" becomes
  // "vast/a%2Fb.xml".
  return OnAdServer(settings, "vast/" + QueryValue(adUnit) + ".xml");
}

}  // namespace engine
