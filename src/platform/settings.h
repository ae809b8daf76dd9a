#pragma once
// Deployment settings: the application's identifier, the store pages and web addresses the
// game opens, and whatever else a build or a command line may need to change. One table holds
// every name with its default; a value given for a name replaces the default for that world.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace engine {

enum class SettingKind {
  PackageName,      // a store package name, com.maker.game
  Text,             // one line of printable text, possibly empty
  Address,          // an address OpenAddress takes
  OptionalAddress,  // the same, or empty for none
  ServerAddress,    // an http:// or https:// base that documents are fetched under, or empty
  Seconds,          // a time above 0 and at most an hour, in decimal: 5, 0.25
  ByteCount,        // a whole number of bytes, 1 to 1 GiB
  Ipv4Address,      // four decimal numbers 0 to 255, 127.0.0.1, or empty for none
  OptionalCount,    // a whole number from 0 to 1000, or empty for the game's own choice
};

struct SettingInfo {
  std::string_view name;
  SettingKind kind;
  // A default may name another setting in braces, "{app_id}", which goes in encoded as a
  // query value. A default that names an empty setting is empty: no half-formed addresses.
  std::string_view defaultValue;
  std::string_view about;  // one line for --help
};

// Every setting, in the order --help lists them.
std::span<const SettingInfo> SettingTable();

// Letters, digits and -._~ stay; every other byte becomes %XX, so any text is safe as the
// value of a query key.
std::string QueryValue(std::string_view text);

class Settings {
 public:
  // What is wrong with `value` for the setting `name` (an unknown name included), or nothing
  // when Set would take it.
  static std::optional<std::string> Fault(std::string_view name, std::string_view value);

  // Takes the value unless Fault finds something wrong; then logs why and keeps the old one.
  bool Set(std::string_view name, std::string_view value);
  // The value given for `name`, else its default. An unknown name logs an error and reads as
  // empty.
  std::string Get(std::string_view name) const;
  // A Seconds, ByteCount or OptionalCount setting as a number; 0 for one that holds no number.
  double GetNumber(std::string_view name) const;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

// What the ad server (the ad_server setting) serves, each at an address formed from it: the
// base, a '/' unless it ends in one, then the path. Empty while ad_server is, so a game with
// nothing configured asks no host.
std::string RemoteSettingsAddress(const Settings& settings);   // settings.json
std::string PromoDescriptorAddress(const Settings& settings);  // promo/descriptor.json
// vast/NAME.xml for an ad unit or placement, NAME encoded as QueryValue does.
std::string VastAddress(const Settings& settings, std::string_view adUnit);

}  // namespace engine
