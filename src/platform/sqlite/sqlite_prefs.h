#pragma once
// Preferences kept in one SQLite file, with every value cached in memory so reads never wait
// on the disk. Writes that cannot land at once are kept and tried again until they do.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/prefs.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SqlitePrefs final : public Prefs {
 public:
  struct OpenFailure {
    int code = 0;  // primary SQLite result code
    std::string message;
  };

  // The file's values, read with a connection that can write them back. Null with `failure`
  // set when that cannot be had; an existing file is left as it was found.
  static std::unique_ptr<SqlitePrefs> Open(const std::filesystem::path& file, OpenFailure& failure);
  // The file's values read without writing anything; writes wait in memory until the file
  // can be written. Null with `failure` set when not even that works.
  static std::unique_ptr<SqlitePrefs> OpenForReading(const std::filesystem::path& file,
                                                     OpenFailure& failure);

  ~SqlitePrefs() override;
  SqlitePrefs(const SqlitePrefs&) = delete;
  SqlitePrefs& operator=(const SqlitePrefs&) = delete;

  int32_t GetInt(std::string_view key, int32_t defaultValue = 0) const override;
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const override;
  void SetInt(std::string_view key, int32_t value) override;
  void SetString(std::string_view key, std::string_view value) override;
  // Writes what waits, this time riding out another program's lock for up to two seconds,
  // then folds the log into the main file.
  void Save() override;
  void Transaction(const std::function<void()>& writes) override;
  void RetryUnsaved() override;
  size_t unsavedCount() const override { return unsaved_.size(); }
  std::vector<std::pair<std::string, PrefValue>> All() const override;

  const std::filesystem::path& file() const { return file_; }
  // Whether a connection that can write is open right now.
  bool writable() const { return db_ != nullptr; }

 private:
  struct DbCloser {
    void operator()(sqlite3* db) const;
  };
  struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const;
  };
  using DbHandle = std::unique_ptr<sqlite3, DbCloser>;
  using StmtHandle = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;
  using Clock = std::chrono::steady_clock;

  SqlitePrefs(std::filesystem::path file, MemoryPrefs cache);
  // Opens `file_` for writing, with its tables, statements and setting-aside done; with
  // `readInto`, reads every value into it on the way.
  bool Connect(OpenFailure& failure, MemoryPrefs* readInto);
  void MarkUnsaved(std::string_view key);
  // Writes every unsaved key and every value to set aside in one transaction. Returns whether
  // nothing waits any more; a failure is logged once until a write lands again.
  bool Flush(int busyWaitMs);
  bool WriteAll(std::string& error, int& code);
  // A value of the other type than the read asks for: said, dropped from the cache and queued
  // to be moved to prefs_rejected.
  void Reject(std::string_view key, const char* what) const;

  std::filesystem::path file_;
  DbHandle db_;  // null while the file cannot be written; declared before the statements
  StmtHandle upsert_;
  StmtHandle reject_;
  StmtHandle remove_;
  // Reads reject values of the wrong type, which changes what they hold; the values a caller
  // sees stay as a const store promises: the default.
  mutable MemoryPrefs cache_;
  mutable std::map<std::string, std::string, std::less<>> toReject_;  // key to reason
  std::set<std::string, std::less<>> unsaved_;
  int transactionDepth_ = 0;
  bool troubleSaid_ = false;
  Clock::time_point nextRetry_{};
};

}  // namespace engine
