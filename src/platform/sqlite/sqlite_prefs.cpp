#include "platform/sqlite/sqlite_prefs.h"

#include <sqlite3.h>

#include <climits>
#include <ctime>
#include <string>
#include <system_error>
#include <utility>

#include "platform/engine/log.h"

namespace engine {
namespace {

constexpr std::string_view kComponent = "Prefs";
constexpr const char* kFileName = "prefs.db";
// Long enough to ride out another instance's write, short enough not to stall a frame badly.
constexpr int kBusyTimeoutMs = 250;
// Files that belong to a database and must travel with it.
constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// Binding with a null destructor (SQLITE_STATIC) is safe: every statement is stepped and
// reset before the bound text goes out of scope.
constexpr sqlite3_destructor_type kNoCopy = nullptr;

bool FitsInt(size_t size) {
  return size <= static_cast<size_t>(INT_MAX);
}

std::string Shorten(std::string_view key) {
  constexpr size_t kMax = 60;
  if (key.size() <= kMax) return std::string(key);
  return std::string(key.substr(0, kMax)) + "...";
}

std::string ErrorText(sqlite3* db, int rc) {
  if (db != nullptr) return sqlite3_errmsg(db);
  return sqlite3_errstr(rc);
}

// Failures that say something about the file itself, as opposed to the moment (another
// program holding a lock, a full disk, no memory). Only these justify moving the file aside.
bool FileIsUnusable(int code) {
  switch (code) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_IOERR:
    case SQLITE_FORMAT:
    case SQLITE_READONLY:
    case SQLITE_ERROR:  // e.g. a "prefs" table of some other shape
      return true;
    default:
      return false;
  }
}

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  const size_t n = std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
  return std::string(buffer, n);
}

bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// A name next to `file` that nothing uses yet; earlier moved-aside files are never replaced.
std::filesystem::path FreeAsideName(const std::filesystem::path& file) {
  const std::string base = file.string() + ".bad-" + Timestamp();
  std::filesystem::path candidate = base;
  for (int n = 1; Exists(candidate); ++n) candidate = base + "-" + std::to_string(n);
  return candidate;
}

// Moves `file` and its companions aside. Returns the new name of the file, or empty with
// `error` set when the file itself could not be moved.
std::filesystem::path MoveAside(const std::filesystem::path& file, std::error_code& error) {
  const std::filesystem::path aside = FreeAsideName(file);
  std::filesystem::rename(file, aside, error);
  if (error) return {};
  for (const char* suffix : kCompanionSuffixes) {
    const std::filesystem::path companion = file.string() + suffix;
    if (!Exists(companion)) continue;
    std::error_code ignored;
    // A companion left behind would be replayed into the fresh database, so try hard; if it
    // still fails, the fresh open reports the problem.
    std::filesystem::rename(companion, aside.string() + suffix, ignored);
  }
  return aside;
}

}  // namespace

void SqlitePrefs::DbCloser::operator()(sqlite3* db) const {
  sqlite3_close_v2(db);
}

void SqlitePrefs::StmtFinalizer::operator()(sqlite3_stmt* stmt) const {
  sqlite3_finalize(stmt);
}

SqlitePrefs::SqlitePrefs(std::filesystem::path file, DbHandle db, StmtHandle upsert,
                         MemoryPrefs cache)
    : file_(std::move(file)),
      db_(std::move(db)),
      upsert_(std::move(upsert)),
      cache_(std::move(cache)) {}

SqlitePrefs::~SqlitePrefs() = default;

std::unique_ptr<SqlitePrefs> SqlitePrefs::Open(const std::filesystem::path& file,
                                               OpenFailure& failure) {
  sqlite3* raw = nullptr;
  const int openRc = sqlite3_open_v2(file.string().c_str(), &raw,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  DbHandle db(raw);
  auto fail = [&](int rc, std::string message) -> std::unique_ptr<SqlitePrefs> {
    failure.code = rc & 0xff;
    failure.message = std::move(message);
    if (db != nullptr) {
      // Closing would otherwise checkpoint a leftover WAL into a file we are about to set aside.
      sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    return nullptr;
  };
  if (openRc != SQLITE_OK) return fail(openRc, ErrorText(db.get(), openRc));
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

  auto prepare = [&](const char* sql, StmtHandle& out) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    out.reset(stmt);
    return rc;
  };
  auto exec = [&](const char* sql) {
    return sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr);
  };

  // Checked before anything below may write, so a damaged file is set aside untouched.
  {
    StmtHandle check;
    int rc = prepare("PRAGMA quick_check", check);
    if (rc != SQLITE_OK) return fail(rc, ErrorText(db.get(), rc));
    rc = sqlite3_step(check.get());
    if (rc != SQLITE_ROW) return fail(rc, ErrorText(db.get(), rc));
    const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    if (verdict == nullptr || std::string_view(verdict) != "ok") {
      return fail(SQLITE_CORRUPT, verdict != nullptr ? verdict : "integrity check failed");
    }
  }

  // WAL plus synchronous=NORMAL: a commit survives the game crashing without an fsync per
  // write. A filesystem that cannot do WAL keeps the rollback journal, which is still correct.
  if (int rc = exec("PRAGMA journal_mode=WAL"); rc != SQLITE_OK) {
    return fail(rc, ErrorText(db.get(), rc));
  }
  if (int rc = exec("PRAGMA synchronous=NORMAL"); rc != SQLITE_OK) {
    return fail(rc, ErrorText(db.get(), rc));
  }
  // No column type on value: SQLite keeps INTEGER and TEXT apart, which is what tells
  // GetInt from GetString.
  if (int rc =
          exec("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL)");
      rc != SQLITE_OK) {
    return fail(rc, ErrorText(db.get(), rc));
  }

  MemoryPrefs cache;
  {
    StmtHandle select;
    int rc = prepare("SELECT key, value FROM prefs", select);
    if (rc != SQLITE_OK) return fail(rc, ErrorText(db.get(), rc));
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
      const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
      const int keyBytes = sqlite3_column_bytes(select.get(), 0);
      const std::string_view key(keyText != nullptr ? keyText : "", static_cast<size_t>(keyBytes));
      switch (sqlite3_column_type(select.get(), 1)) {
        case SQLITE_INTEGER: {
          const sqlite3_int64 number = sqlite3_column_int64(select.get(), 1);
          // A number this store never wrote (edited by hand) reads as absent.
          if (number >= INT32_MIN && number <= INT32_MAX) {
            cache.SetInt(key, static_cast<int32_t>(number));
          }
          break;
        }
        case SQLITE_TEXT: {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 1));
          const int bytes = sqlite3_column_bytes(select.get(), 1);
          cache.SetString(
              key, std::string_view(text != nullptr ? text : "", static_cast<size_t>(bytes)));
          break;
        }
        default:
          break;  // REAL or BLOB: not something this store writes
      }
    }
    if (rc != SQLITE_DONE) return fail(rc, ErrorText(db.get(), rc));
  }

  StmtHandle upsert;
  if (int rc = prepare("INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                       upsert);
      rc != SQLITE_OK) {
    return fail(rc, ErrorText(db.get(), rc));
  }

  return std::unique_ptr<SqlitePrefs>(
      new SqlitePrefs(file, std::move(db), std::move(upsert), std::move(cache)));
}

int32_t SqlitePrefs::GetInt(std::string_view key, int32_t defaultValue) const {
  return cache_.GetInt(key, defaultValue);
}

std::string SqlitePrefs::GetString(std::string_view key, std::string_view defaultValue) const {
  return cache_.GetString(key, defaultValue);
}

void SqlitePrefs::SetInt(std::string_view key, int32_t value) {
  cache_.SetInt(key, value);
  sqlite3_bind_int(upsert_.get(), 2, value);
  WriteThrough(key);
}

void SqlitePrefs::SetString(std::string_view key, std::string_view value) {
  cache_.SetString(key, value);
  if (!FitsInt(value.size())) {
    Log::Error(kComponent, "Preference '" + Shorten(key) + "' is too long to save to " +
                               file_.string() + "; keeping it for this run only");
    return;
  }
  sqlite3_bind_text(upsert_.get(), 2, value.data(), static_cast<int>(value.size()), kNoCopy);
  WriteThrough(key);
}

void SqlitePrefs::WriteThrough(std::string_view key) {
  sqlite3_stmt* stmt = upsert_.get();
  int rc = SQLITE_TOOBIG;
  if (FitsInt(key.size())) {
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), kNoCopy);
    rc = sqlite3_step(stmt);
  }
  const std::string error = rc == SQLITE_TOOBIG ? sqlite3_errstr(rc) : sqlite3_errmsg(db_.get());
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (rc != SQLITE_DONE) {
    Log::Error(kComponent, "Cannot save preference '" + Shorten(key) + "' to " + file_.string() +
                               " (" + error + "); keeping it for this run only");
  }
}

void SqlitePrefs::Save() {
  const int rc =
      sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    Log::Error(kComponent,
               "Cannot checkpoint " + file_.string() + " (" + sqlite3_errmsg(db_.get()) + ")");
  }
}

std::vector<std::pair<std::string, PrefValue>> SqlitePrefs::All() const {
  return cache_.All();
}

std::unique_ptr<Prefs> OpenPrefsStore(const std::filesystem::path& dataDir) {
  const std::filesystem::path file = dataDir / kFileName;
  const std::string where = file.string();
  auto inMemory = [] { return std::make_unique<MemoryPrefs>(); };

  std::error_code dirError;
  std::filesystem::create_directories(dataDir, dirError);
  if (dirError) {
    Log::Error(kComponent, "Cannot create the folder for " + where + " (" + dirError.message() +
                               "); preferences are kept for this run only");
    return inMemory();
  }

  SqlitePrefs::OpenFailure failure;
  if (auto prefs = SqlitePrefs::Open(file, failure)) return prefs;

  if (!Exists(file)) {
    Log::Error(kComponent, "Cannot create " + where + " (" + failure.message +
                               "); preferences are kept for this run only");
    return inMemory();
  }
  if (!FileIsUnusable(failure.code)) {
    // Busy or out of resources: the file may be fine, so leave it for the next run.
    Log::Error(kComponent, "Cannot open " + where + " (" + failure.message +
                               "); preferences are kept for this run only");
    return inMemory();
  }

  std::error_code moveError;
  const std::filesystem::path aside = MoveAside(file, moveError);
  if (moveError) {
    Log::Error(kComponent, "Cannot read " + where + " (" + failure.message +
                               ") and cannot move it aside (" + moveError.message() +
                               "); preferences are kept for this run only");
    return inMemory();
  }
  Log::Error(kComponent, "Cannot read " + where + " (" + failure.message + "); moved it to " +
                             aside.filename().string() + " and started with defaults");

  SqlitePrefs::OpenFailure fresh;
  if (auto prefs = SqlitePrefs::Open(file, fresh)) return prefs;
  Log::Error(kComponent, "Cannot create " + where + " (" + fresh.message +
                             "); preferences are kept for this run only");
  return inMemory();
}

}  // namespace engine
