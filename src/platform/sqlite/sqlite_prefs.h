#pragma once
// Preferences kept in one SQLite file, with every value cached in memory so reads never wait
// on the disk.
#include <filesystem>
#include <memory>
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

  // Opens or creates the database at `file` and loads every value. Returns null and fills
  // `failure` when the file cannot be used; an existing file is left as it was found.
  static std::unique_ptr<SqlitePrefs> Open(const std::filesystem::path& file, OpenFailure& failure);

  ~SqlitePrefs() override;
  SqlitePrefs(const SqlitePrefs&) = delete;
  SqlitePrefs& operator=(const SqlitePrefs&) = delete;

  int32_t GetInt(std::string_view key, int32_t defaultValue = 0) const override;
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const override;
  void SetInt(std::string_view key, int32_t value) override;
  void SetString(std::string_view key, std::string_view value) override;
  void Save() override;
  std::vector<std::pair<std::string, PrefValue>> All() const override;

  const std::filesystem::path& file() const { return file_; }

 private:
  struct DbCloser {
    void operator()(sqlite3* db) const;
  };
  struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const;
  };
  using DbHandle = std::unique_ptr<sqlite3, DbCloser>;
  using StmtHandle = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

  SqlitePrefs(std::filesystem::path file, DbHandle db, StmtHandle upsert, MemoryPrefs cache);
  // Binds `key` and the already-bound value, runs the upsert and logs a failure.
  void WriteThrough(std::string_view key);

  std::filesystem::path file_;
  DbHandle db_;  // declared before the statement so it is closed after it is finalized
  StmtHandle upsert_;
  MemoryPrefs cache_;
};

}  // namespace engine
