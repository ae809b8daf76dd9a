#pragma once
// The persistent preferences store: string keys to 32-bit integers or strings.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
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
  // An absent key, or one holding the other type, reads as the default. A store that keeps
  // values on disk says so in the error log and sets the odd value aside rather than lose it.
  virtual int32_t GetInt(std::string_view key, int32_t defaultValue = 0) const = 0;
  virtual std::string GetString(std::string_view key, std::string_view defaultValue = "") const = 0;
  virtual void SetInt(std::string_view key, int32_t value) = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  // Makes every write so far durable.
  virtual void Save() = 0;
  // Runs `writes`, whose writes to this store then last all together or not at all: a game
  // stopped half way through leaves none of them on disk. A transaction inside another is
  // part of the outer one.
  virtual void Transaction(const std::function<void()>& writes) { writes(); }
  // Tries again to write what an earlier write could not (a lock, a full disk, a read-only
  // folder). Cheap when nothing waits, and never waits on a lock for more than a few
  // milliseconds, so it may be called every frame.
  virtual void RetryUnsaved() {}
  // How many keys set this run are not on disk yet.
  virtual size_t unsavedCount() const { return 0; }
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
  void Erase(std::string_view key);
  // The stored value, or null when the key is absent.
  const PrefValue* Find(std::string_view key) const;

 private:
  std::map<std::string, PrefValue, std::less<>> values_;
};

// Opens (or creates) `prefs.db` in `dataDir`. Never fails. Only a file that is damaged or is
// no database is moved aside (one error-log line) for a fresh one. Any other trouble (a lock,
// a full disk, an I/O error, a read-only folder) leaves the file where it is: the values that
// can be read are used, one error-log line says what is wrong, and this run's writes are kept
// in memory and tried again until they land. Values of a type the store never writes are
// logged, copied to the `prefs_rejected` table with the time, and read as absent.
std::unique_ptr<Prefs> OpenPrefsStore(const std::filesystem::path& dataDir);

// Parses "KEY=VALUE" from the command line: an integer when VALUE is one (an optional '-' and
// digits) within 32 bits, else a string. Returns false with `error` set, leaving the outputs
// alone, when there is no '=' or no key, or when VALUE is an integer beyond 32 bits.
bool ParsePrefAssignment(std::string_view text, std::string& key, PrefValue& value,
                         std::string& error);

// "key=value" lines, sorted by key.
std::string FormatPrefs(const Prefs& prefs);

}  // namespace engine
