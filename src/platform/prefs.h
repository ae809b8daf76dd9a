#pragma once
// The persistent preferences store: string keys to 32-bit integers or strings.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

using PrefValue = std::variant<int32_t, std::string>;

class Prefs {
 public:
  virtual ~Prefs() = default;
  // An absent key, or one holding the other type, reads as the default.
  virtual int32_t GetInt(std::string_view key, int32_t defaultValue = 0) const = 0;
  virtual std::string GetString(std::string_view key, std::string_view defaultValue = "") const = 0;
  virtual void SetInt(std::string_view key, int32_t value) = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  // Makes every write so far durable.
  virtual void Save() = 0;
  // Every key and value, sorted by key (support tools only; the game never lists keys).
  virtual std::vector<std::pair<std::string, PrefValue>> All() const = 0;
};

// Keeps values in memory only: the store of tests that need no disk, and the fallback
// when the database cannot be used at all.
class MemoryPrefs final : public Prefs {
 public:
  int32_t GetInt(std::string_view key, int32_t defaultValue = 0) const override;
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const override;
  void SetInt(std::string_view key, int32_t value) override;
  void SetString(std::string_view key, std::string_view value) override;
  void Save() override {}
  std::vector<std::pair<std::string, PrefValue>> All() const override;

 private:
  std::map<std::string, PrefValue, std::less<>> values_;
};

// Opens (or creates) `prefs.db` in `dataDir`. Never fails: a database that cannot be opened
// or read is moved aside with one error-log line and a fresh one is used; if even that is
// impossible, the values are kept in memory for this run.
std::unique_ptr<Prefs> OpenPrefsStore(const std::filesystem::path& dataDir);

// Parses "KEY=VALUE" from the command line: an integer when VALUE parses as a 32-bit one,
// else a string. Returns false (and leaves the outputs alone) when there is no '=' or no key.
bool ParsePrefAssignment(std::string_view text, std::string& key, PrefValue& value);

// "key=value" lines, sorted by key.
std::string FormatPrefs(const Prefs& prefs);

}  // namespace engine
