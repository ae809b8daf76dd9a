/*
 * Keeps named integers and booleans that a web document can replace, with a copy on disk for the
 * next start. StartRemoteSettings loads the kept copy through Open, then requests the document,
 * whose result goes to Take. Both sources pass through the same Parse and the same size cap, and
 * unusable text from either leaves the current values alone. Open must come before Take, because
 * it sets the folder and cap that Take uses.
 */
#include "platform/remote_settings.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/engine/json_number.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace engine {
namespace {

constexpr std::string_view kLog = "RemoteSettings";
constexpr const char* kKeptFile = "remote_settings.json";
constexpr const char* kPartFile = "remote_settings.json.part";

using Values = std::map<std::string, std::variant<int, bool>, std::less<>>;

// The integers and booleans of a JSON object; why not, when the text is no such object.
std::variant<Values, std::string> Parse(std::string_view text) {
  const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return std::string("not JSON");
  if (!document.is_object()) return std::string("not a JSON object");
  Values values;
  for (const auto& [key, value] : document.items()) {
    if (value.is_boolean()) {
      values.emplace(key, value.get<bool>());
    } else if (const auto n = JsonWholeInt(value)) {
      // Members of other kinds are dropped without a message, so one odd entry does not cost the
      // rest.
      values.emplace(key, *n);
    }
  }
  return values;
}

struct KeptCopy {
  bool present = false;
  std::string text;
  std::string fault;  // why the text cannot be used, when present
};

// The kept copy, whole, when it is there and within `cap`. A missing one is no fault: the first
// start has none.
KeptCopy ReadKept(const std::filesystem::path& path, size_t cap) {
  std::error_code ec;
  // With an error code, exists returns false when the check itself fails, so that also counts as
  // no copy.
  if (!std::filesystem::exists(path, ec)) return {};
  // One byte beyond the cap reveals an oversized file without reading it all: with a cap of 1000,
  // a file of 5000 bytes yields 1001 and is refused, while one of 1000 passes.
  KeptCopy kept{true, std::string(cap + 1, '\0'), {}};
  std::ifstream in(path, std::ios::binary);
  in.read(kept.text.data(), static_cast<std::streamsize>(kept.text.size()));
  // A file shorter than the buffer sets eofbit and failbit, so failbit is normal here and only
  // bad() is tested.
  if (!in.is_open() || in.bad()) {
    kept.fault = "cannot be read";
  } else {
    kept.text.resize(static_cast<size_t>(in.gcount()));
    if (kept.text.size() > cap) kept.fault = "over " + std::to_string(cap) + " bytes";
  }
  return kept;
}

// Written beside the kept copy and renamed over it: a crash mid-write leaves the old one whole.
bool WriteKept(const std::filesystem::path& folder, std::string_view text, std::string& why) {
  const auto part = folder / kPartFile;
  std::error_code ec;
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so a failed flush shows up in the stream state tested next.
  out.close();
  if (!out) {
    why = "cannot write " + part.string();
    std::filesystem::remove(part, ec);
    return false;
  }
  // Both names are in one folder, since a rename cannot cross filesystems.
  std::filesystem::rename(part, folder / kKeptFile, ec);
  if (ec) {
    // The message is built before remove reuses ec and overwrites the reason.
    why = "cannot replace " + (folder / kKeptFile).string() + ": " + ec.message();
    std::filesystem::remove(part, ec);
    return false;
  }
  return true;
}

}  // namespace

// Kinds are not converted: a key holding true gives GetInt its default, not 1.
int RemoteSettings::GetInt(std::string_view key, int defaultValue) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  const int* value = std::get_if<int>(&it->second);
  return value != nullptr ? *value : defaultValue;
}

bool RemoteSettings::GetBool(std::string_view key, bool defaultValue) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  const bool* value = std::get_if<bool>(&it->second);
  return value != nullptr ? *value : defaultValue;
}

void RemoteSettings::Open(const std::filesystem::path& folder, size_t cap) {
  folder_ = folder;
  cap_ = cap;
  // An empty folder means no kept copy, here and in Take.
  if (folder_.empty()) return;
  const auto path = folder_ / kKeptFile;
  const KeptCopy kept = ReadKept(path, cap_);
  if (!kept.present) return;
  if (!kept.fault.empty()) {
    Log::Error(kLog, path.string() + " " + kept.fault + ": using the defaults");
    return;
  }
  auto parsed = Parse(kept.text);
  if (const auto* why = std::get_if<std::string>(&parsed)) {
    Log::Error(kLog, path.string() + " is " + *why + ": using the defaults");
    return;
  }
  values_ = std::move(std::get<Values>(parsed));
}

bool RemoteSettings::Take(const WebResult& result, std::string_view address) {
  const std::string from(address);
  if (!result.ok()) {
    Log::Error(kLog, from + ": " + result.error + "; keeping the values we have");
    return false;
  }
  if (result.body.size() > cap_) {
    Log::Error(kLog,
               from + ": over " + std::to_string(cap_) + " bytes; keeping the values we have");
    return false;
  }
  auto parsed = Parse(result.body);
  if (const auto* why = std::get_if<std::string>(&parsed)) {
    Log::Error(kLog, from + ": " + *why + "; keeping the values we have");
    return false;
  }
  // The new set replaces the old one whole: a key absent from the document goes back to the
  // caller's default.
  values_ = std::move(std::get<Values>(parsed));
  std::string why;
  if (!folder_.empty() && !WriteKept(folder_, result.body, why)) {
    // The values hold for this run; the next start falls back on the older copy.
    Log::Error(kLog, why);
    return true;
  }
  Log::Info(kLog, "took " + from);
  return true;
}

void StartRemoteSettings(World& world, const std::filesystem::path& dataFolder) {
  RemoteSettings& remote = world.remoteSettings();
  if (remote.started()) return;
  // Runs even when there is no address, so values kept earlier still apply.
  remote.Open(dataFolder, static_cast<size_t>(world.settings().GetNumber("web_cap_document")));
  const std::string address = RemoteSettingsAddress(world.settings());
  if (address.empty()) return;
  // The world outlives its requests' hand-overs, so its settings are there when this runs.
  remote.SetRequest(
      WebGet(world, address, WebBudget::Document, [&world, address](const WebResult& result) {
        world.remoteSettings().Take(result, address);
      }));
}

}  // namespace engine
