#pragma once
// Remote settings: integers and booleans by key, tuned on the ad server without a new build.
// Reads answer from the last good document fetched, which is kept in the data folder: a start
// with no network has the values of the last fetch, and a game that never fetched one has the
// defaults.
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "platform/app.h"

namespace engine {

class World;

class RemoteSettings {
 public:
  // An absent key, or one holding another kind of value, reads as the default. An integer is
  // a JSON number without a fraction that fits an int: 3 and 3.0 alike, never 2.5, "3", true
  // or 1e30. A boolean is true or false, never a number or a text.
  int GetInt(std::string_view key, int defaultValue) const;
  bool GetBool(std::string_view key, bool defaultValue) const;

  // Whether the start's fetch is still under way.
  bool fetching() const { return request_.valid() && !request_.done(); }

  // --- for the back-end (StartRemoteSettings) and its tests
  // Reads the copy kept in `folder` (empty: nothing is kept, this run only). A document over
  // `cap` bytes, here or downloaded, is refused.
  void Open(const std::filesystem::path& folder, size_t cap);
  // Takes what a fetch of `address` brought: a JSON object replaces the values and the kept
  // copy; anything else is logged and changes nothing. True when it was taken.
  bool Take(const WebResult& result, std::string_view address);
  void SetRequest(WebRequest request) { request_ = std::move(request); }
  bool started() const { return request_.valid(); }

 private:
  std::map<std::string, std::variant<int, bool>, std::less<>> values_;
  std::filesystem::path folder_;
  size_t cap_ = 0;
  WebRequest request_;
};

// Reads the copy kept in `dataFolder` and starts this world's one fetch of the remote settings
// document (RemoteSettingsAddress) in the background; its values replace the kept ones in the
// frame it arrives. With no ad_server nothing is fetched and no socket opens.
void StartRemoteSettings(World& world, const std::filesystem::path& dataFolder);

}  // namespace engine
