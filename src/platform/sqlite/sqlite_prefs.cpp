#include "platform/sqlite/sqlite_prefs.h"

#include <sqlite3.h>

#include <climits>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/engine/log.h"

namespace engine {
namespace {

constexpr std::string_view kComponent = "Prefs";
constexpr const char* kFileName = "prefs.db";
// At start-up the game can afford to wait out another program's write.
constexpr int kOpenBusyMs = 1000;
// During play a write that meets a lock gives up at once and is tried again later.
constexpr int kPlayBusyMs = 3;
// The last chance before the game ends.
constexpr int kExitBusyMs = 2000;
constexpr auto kRetryInterval = std::chrono::milliseconds(500);
// Nothing the game stores comes near this; a longer text was not written by the game.
constexpr size_t kMaxTextBytes = size_t{64} << 10;
// Values set aside at one start, each with a line of its own; the rest are counted.
constexpr int kMaxRejectLines = 5;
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
  if (db != nullptr && sqlite3_errcode(db) != SQLITE_OK) return sqlite3_errmsg(db);
  return sqlite3_errstr(rc);
}

// The file itself is bad, as opposed to the moment (a lock, a full disk, an I/O error, a
// read-only folder): only this justifies setting the file aside.
bool IsDamage(int code) {
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// After these the connection may no longer match the file: the next try opens a new one.
bool NeedsNewConnection(int code) {
  return code == SQLITE_IOERR || code == SQLITE_CANTOPEN || code == SQLITE_READONLY ||
         IsDamage(code);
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

// `file` as a URI, so that options can follow it.
std::string FileUri(const std::filesystem::path& file) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char ch : std::filesystem::absolute(file).string()) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xf];
    }
  }
  return uri;
}

// Closes a connection that failed on the way in without checkpointing a leftover log into a
// file that may be about to be set aside.
void CloseUntouched(sqlite3* db) {
  if (db == nullptr) return;
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close_v2(db);
}

int Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

int Prepare(sqlite3* db, const char* sql, sqlite3_stmt** out) {
  return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
}

struct Finalize {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// Why a stored value cannot be read as anything this store writes, or nullopt when it can.
std::optional<std::string> WhyUnfit(sqlite3_stmt* row, int column) {
  switch (sqlite3_column_type(row, column)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 number = sqlite3_column_int64(row, column);
      if (number >= INT32_MIN && number <= INT32_MAX) return std::nullopt;
      return "the whole number " + std::to_string(number) + ", beyond 32 bits";
    }
    case SQLITE_TEXT: {
      const auto bytes = static_cast<size_t>(sqlite3_column_bytes(row, column));
      if (bytes <= kMaxTextBytes) return std::nullopt;
      return "a text of " + std::to_string(bytes) + " bytes";
    }
    case SQLITE_FLOAT:
      return "the fraction " + std::to_string(sqlite3_column_double(row, column));
    case SQLITE_BLOB:
      return "a blob of " + std::to_string(sqlite3_column_bytes(row, column)) + " bytes";
    default:
      return std::string("no value");
  }
}

std::string_view Column(sqlite3_stmt* row, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
  const int bytes = sqlite3_column_bytes(row, column);
  return {text != nullptr ? text : "", static_cast<size_t>(bytes)};
}

// Checked before anything may write, so a damaged file is set aside untouched.
int QuickCheck(sqlite3* db, std::string& message) {
  sqlite3_stmt* raw = nullptr;
  int rc = Prepare(db, "PRAGMA quick_check", &raw);
  Statement check(raw);
  if (rc == SQLITE_OK) rc = sqlite3_step(check.get());
  if (rc != SQLITE_ROW) {
    message = ErrorText(db, rc);
    return rc;
  }
  const std::string_view verdict = Column(check.get(), 0);
  if (verdict != "ok") {
    message = verdict.empty() ? "integrity check failed" : std::string(verdict);
    return SQLITE_CORRUPT;
  }
  return SQLITE_OK;
}

// Every value into `cache`; those that fit nothing the store writes are logged and left out.
int ReadValues(sqlite3* db, const std::filesystem::path& file, MemoryPrefs& cache,
               std::string& message) {
  sqlite3_stmt* raw = nullptr;
  int rc = Prepare(db, "SELECT key, value FROM prefs", &raw);
  Statement select(raw);
  if (rc != SQLITE_OK) {
    message = ErrorText(db, rc);
    return rc;
  }
  int rejected = 0;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    const std::string_view key = Column(select.get(), 0);
    if (auto why = WhyUnfit(select.get(), 1)) {
      if (++rejected <= kMaxRejectLines) {
        Log::Error(kComponent, "Preference '" + Shorten(key) + "' in " + file.string() + " holds " +
                                   *why +
                                   ", which the game never stores; it reads as absent and is "
                                   "kept in prefs_rejected");
      }
      continue;
    }
    if (sqlite3_column_type(select.get(), 1) == SQLITE_INTEGER) {
      cache.SetInt(key, static_cast<int32_t>(sqlite3_column_int64(select.get(), 1)));
    } else {
      cache.SetString(key, Column(select.get(), 1));
    }
  }
  if (rejected > kMaxRejectLines) {
    Log::Error(kComponent, std::to_string(rejected - kMaxRejectLines) + " more preferences in " +
                               file.string() + " were set aside the same way");
  }
  if (rc != SQLITE_DONE) {
    message = ErrorText(db, rc);
    return rc;
  }
  return SQLITE_OK;
}

constexpr const char* kRejectRow =
    "INSERT INTO prefs_rejected(key, value, reason, rejected_at) "
    "SELECT key, value, ?2, strftime('%Y-%m-%d %H:%M:%S', 'now') FROM prefs WHERE key = ?1";
constexpr const char* kRemoveRow = "DELETE FROM prefs WHERE key = ?1";

// Moves every unfit value into prefs_rejected, with the time, in one transaction.
int MoveUnfitRows(sqlite3* db, std::string& message) {
  std::vector<std::pair<std::string, std::string>> unfit;
  {
    sqlite3_stmt* raw = nullptr;
    int rc = Prepare(db, "SELECT key, value FROM prefs", &raw);
    Statement select(raw);
    while (rc == SQLITE_OK && (rc = sqlite3_step(select.get())) == SQLITE_ROW) {
      if (auto why = WhyUnfit(select.get(), 1)) unfit.emplace_back(Column(select.get(), 0), *why);
      rc = SQLITE_OK;
    }
    if (rc != SQLITE_DONE) {
      message = ErrorText(db, rc);
      return rc;
    }
  }
  if (unfit.empty()) return SQLITE_OK;
  sqlite3_stmt* rawReject = nullptr;
  sqlite3_stmt* rawRemove = nullptr;
  int rc = Prepare(db, kRejectRow, &rawReject);
  Statement reject(rawReject);
  if (rc == SQLITE_OK) rc = Prepare(db, kRemoveRow, &rawRemove);
  Statement remove(rawRemove);
  if (rc == SQLITE_OK) rc = Exec(db, "BEGIN IMMEDIATE");
  for (size_t i = 0; rc == SQLITE_OK && i < unfit.size(); ++i) {
    const auto& [key, why] = unfit[i];
    sqlite3_bind_text(reject.get(), 1, key.data(), static_cast<int>(key.size()), kNoCopy);
    sqlite3_bind_text(reject.get(), 2, why.data(), static_cast<int>(why.size()), kNoCopy);
    rc = sqlite3_step(reject.get()) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    sqlite3_reset(reject.get());
    if (rc != SQLITE_OK) break;
    sqlite3_bind_text(remove.get(), 1, key.data(), static_cast<int>(key.size()), kNoCopy);
    rc = sqlite3_step(remove.get()) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    sqlite3_reset(remove.get());
  }
  if (rc == SQLITE_OK) rc = Exec(db, "COMMIT");
  if (rc != SQLITE_OK) {
    message = ErrorText(db, rc);
    if (sqlite3_get_autocommit(db) == 0) Exec(db, "ROLLBACK");
  }
  return rc;
}

}  // namespace

void SqlitePrefs::DbCloser::operator()(sqlite3* db) const {
  sqlite3_close_v2(db);
}

void SqlitePrefs::StmtFinalizer::operator()(sqlite3_stmt* stmt) const {
  sqlite3_finalize(stmt);
}

SqlitePrefs::SqlitePrefs(std::filesystem::path file, MemoryPrefs cache)
    : file_(std::move(file)), cache_(std::move(cache)) {}

SqlitePrefs::~SqlitePrefs() {
  if (unsaved_.empty() && toReject_.empty()) return;
  if (!Flush(kExitBusyMs)) {
    Log::Error(kComponent, "Could not save " + std::to_string(unsaved_.size()) +
                               " preferences to " + file_.string() + " before the end");
  }
}

bool SqlitePrefs::Connect(OpenFailure& failure, MemoryPrefs* readInto) {
  auto fail = [&](sqlite3* db, int rc, std::string message) {
    failure.code = rc & 0xff;
    failure.message = std::move(message);
    CloseUntouched(db);
    return false;
  };
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file_.string().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           nullptr);
  if (rc != SQLITE_OK) return fail(db, rc, ErrorText(db, rc));
  // A file the process may not write opens read-only without an error; that is trouble too.
  if (sqlite3_db_readonly(db, "main") == 1) {
    return fail(db, SQLITE_READONLY, sqlite3_errstr(SQLITE_READONLY));
  }
  sqlite3_busy_timeout(db, kOpenBusyMs);
  std::string message;
  if (rc = QuickCheck(db, message); rc != SQLITE_OK) return fail(db, rc, message);

  // WAL with synchronous=FULL: every commit is on the disk before the call returns, power
  // cut included; the game saves seldom enough that the sync costs nothing noticeable. A
  // filesystem that cannot do WAL keeps the rollback journal, which is still correct.
  for (const char* sql :
       {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
        // No column type on value: SQLite keeps INTEGER and TEXT apart, which is what tells
        // GetInt from GetString.
        "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL)",
        "CREATE TABLE IF NOT EXISTS prefs_rejected(key TEXT NOT NULL, value, "
        "reason TEXT NOT NULL, rejected_at TEXT NOT NULL)"}) {
    if (rc = Exec(db, sql); rc != SQLITE_OK) return fail(db, rc, ErrorText(db, rc));
  }
  // Read before the unfit values are set aside, so that each one is said.
  if (readInto != nullptr) {
    if (rc = ReadValues(db, file_, *readInto, message); rc != SQLITE_OK) {
      return fail(db, rc, message);
    }
  }
  if (rc = MoveUnfitRows(db, message); rc != SQLITE_OK) return fail(db, rc, message);

  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* reject = nullptr;
  sqlite3_stmt* remove = nullptr;
  rc = Prepare(db,
               "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
               "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
               &upsert);
  if (rc == SQLITE_OK) rc = Prepare(db, kRejectRow, &reject);
  if (rc == SQLITE_OK) rc = Prepare(db, kRemoveRow, &remove);
  StmtHandle upsertHandle(upsert), rejectHandle(reject), removeHandle(remove);
  if (rc != SQLITE_OK) {
    message = ErrorText(db, rc);
    upsertHandle.reset();
    rejectHandle.reset();
    removeHandle.reset();
    return fail(db, rc, message);
  }
  sqlite3_busy_timeout(db, kPlayBusyMs);
  // The statements before the connection they belong to.
  upsert_.reset();
  reject_.reset();
  remove_.reset();
  db_.reset(db);
  upsert_ = std::move(upsertHandle);
  reject_ = std::move(rejectHandle);
  remove_ = std::move(removeHandle);
  return true;
}

std::unique_ptr<SqlitePrefs> SqlitePrefs::Open(const std::filesystem::path& file,
                                               OpenFailure& failure) {
  std::unique_ptr<SqlitePrefs> prefs(new SqlitePrefs(file, MemoryPrefs()));
  if (!prefs->Connect(failure, &prefs->cache_)) return nullptr;
  return prefs;
}

std::unique_ptr<SqlitePrefs> SqlitePrefs::OpenForReading(const std::filesystem::path& file,
                                                         OpenFailure& failure) {
  std::unique_ptr<SqlitePrefs> prefs(new SqlitePrefs(file, MemoryPrefs()));
  // Nothing saved yet: nothing to read, and the first write that lands makes the file.
  if (!Exists(file)) return prefs;
  auto read = [&](const std::string& name, int flags, std::string& message) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | flags, nullptr);
    message = ErrorText(db, rc);
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(db, kOpenBusyMs);
      rc = QuickCheck(db, message);
      if (rc == SQLITE_OK) rc = ReadValues(db, file, prefs->cache_, message);
    }
    CloseUntouched(db);
    return rc;
  };
  std::string message;
  int rc = read(file.string(), 0, message);
  // A folder that cannot take the log's index file: with no log beside it the main file holds
  // every value, so it may be read as a file that nothing changes.
  std::error_code ec;
  const std::filesystem::path wal = file.string() + "-wal";
  if ((rc & 0xff) == SQLITE_CANTOPEN &&
      (!Exists(wal) || std::filesystem::file_size(wal, ec) == 0)) {
    std::string retry;
    if (read(FileUri(file) + "?immutable=1", SQLITE_OPEN_URI, retry) == SQLITE_OK) {
      rc = SQLITE_OK;
    } else {
      message = retry;
    }
  }
  if (rc != SQLITE_OK) {
    failure.code = rc & 0xff;
    failure.message = message;
    return nullptr;
  }
  prefs->nextRetry_ = Clock::now() + kRetryInterval;
  return prefs;
}

int32_t SqlitePrefs::GetInt(std::string_view key, int32_t defaultValue) const {
  const PrefValue* value = cache_.Find(key);
  if (value == nullptr) return defaultValue;
  if (const auto* number = std::get_if<int32_t>(value)) return *number;
  Reject(key, "a text where a whole number belongs");
  return defaultValue;
}

std::string SqlitePrefs::GetString(std::string_view key, std::string_view defaultValue) const {
  const PrefValue* value = cache_.Find(key);
  if (value == nullptr) return std::string(defaultValue);
  if (const auto* text = std::get_if<std::string>(value)) return *text;
  Reject(key, "a whole number where a text belongs");
  return std::string(defaultValue);
}

void SqlitePrefs::Reject(std::string_view key, const char* what) const {
  Log::Error(kComponent, "Preference '" + Shorten(key) + "' in " + file_.string() + " holds " +
                             what + "; it reads as absent and is kept in prefs_rejected");
  cache_.Erase(key);
  toReject_.emplace(std::string(key), what);
}

void SqlitePrefs::SetInt(std::string_view key, int32_t value) {
  cache_.SetInt(key, value);
  MarkUnsaved(key);
}

void SqlitePrefs::SetString(std::string_view key, std::string_view value) {
  cache_.SetString(key, value);
  if (value.size() > kMaxTextBytes || !FitsInt(key.size())) {
    Log::Error(kComponent, "Preference '" + Shorten(key) + "' is too long to save to " +
                               file_.string() + "; keeping it for this run only");
    unsaved_.erase(std::string(key));
    return;
  }
  MarkUnsaved(key);
}

void SqlitePrefs::MarkUnsaved(std::string_view key) {
  unsaved_.emplace(key);
  if (transactionDepth_ > 0) return;
  // Without a connection each try costs an open; between tries the value waits.
  if (db_ == nullptr && Clock::now() < nextRetry_) return;
  Flush(kPlayBusyMs);
}

void SqlitePrefs::RetryUnsaved() {
  if ((unsaved_.empty() && toReject_.empty()) || transactionDepth_ > 0) return;
  if (Clock::now() < nextRetry_) return;
  Flush(kPlayBusyMs);
}

bool SqlitePrefs::Flush(int busyWaitMs) {
  if (unsaved_.empty() && toReject_.empty()) return true;
  if (transactionDepth_ > 0) return false;
  std::string error;
  int code = SQLITE_OK;
  bool landed = false;
  if (db_ == nullptr) {
    OpenFailure failure;
    if (!Connect(failure, nullptr)) {
      error = failure.message;
      code = failure.code;
    }
  }
  if (db_ != nullptr) {
    sqlite3_busy_timeout(db_.get(), busyWaitMs);
    landed = WriteAll(error, code);
    if (db_ != nullptr) sqlite3_busy_timeout(db_.get(), kPlayBusyMs);
  }
  if (landed) {
    if (troubleSaid_) Log::Info(kComponent, "Saved to " + file_.string() + " what had waited");
    troubleSaid_ = false;
    return true;
  }
  nextRetry_ = Clock::now() + kRetryInterval;
  if (!troubleSaid_) {
    troubleSaid_ = true;
    Log::Error(kComponent, "Cannot save preferences to " + file_.string() + " (" + error +
                               "); keeping them in memory and trying again");
  }
  if (NeedsNewConnection(code)) {
    upsert_.reset();
    reject_.reset();
    remove_.reset();
    db_.reset();
  }
  return false;
}

bool SqlitePrefs::WriteAll(std::string& error, int& code) {
  sqlite3* db = db_.get();
  auto failed = [&](int rc) {
    code = rc & 0xff;
    error = ErrorText(db, rc);
    // A failed statement or COMMIT may leave the transaction open; none of it may land later.
    if (sqlite3_get_autocommit(db) == 0) Exec(db, "ROLLBACK");
    return false;
  };
  auto step = [&](sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
  };
  // IMMEDIATE takes the write lock up front, so a busy database shows here, not at COMMIT.
  if (int rc = Exec(db, "BEGIN IMMEDIATE"); rc != SQLITE_OK) return failed(rc);
  // A value set aside goes first: a key written again since then holds the new value.
  for (const auto& [key, why] : toReject_) {
    sqlite3_bind_text(reject_.get(), 1, key.data(), static_cast<int>(key.size()), kNoCopy);
    sqlite3_bind_text(reject_.get(), 2, why.data(), static_cast<int>(why.size()), kNoCopy);
    if (int rc = step(reject_.get()); rc != SQLITE_OK) return failed(rc);
    sqlite3_bind_text(remove_.get(), 1, key.data(), static_cast<int>(key.size()), kNoCopy);
    if (int rc = step(remove_.get()); rc != SQLITE_OK) return failed(rc);
  }
  for (const std::string& key : unsaved_) {
    const PrefValue* value = cache_.Find(key);
    if (value == nullptr) continue;  // set aside since it was written
    sqlite3_stmt* stmt = upsert_.get();
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), kNoCopy);
    if (const auto* number = std::get_if<int32_t>(value)) {
      sqlite3_bind_int(stmt, 2, *number);
    } else {
      const auto& text = std::get<std::string>(*value);
      sqlite3_bind_text(stmt, 2, text.data(), static_cast<int>(text.size()), kNoCopy);
    }
    if (int rc = step(stmt); rc != SQLITE_OK) return failed(rc);
  }
  if (int rc = Exec(db, "COMMIT"); rc != SQLITE_OK) return failed(rc);
  unsaved_.clear();
  toReject_.clear();
  return true;
}

void SqlitePrefs::Transaction(const std::function<void()>& writes) {
  // The writes wait in memory until the outermost transaction ends and then go to disk in one
  // SQLite transaction, together with anything else still waiting.
  ++transactionDepth_;
  writes();
  --transactionDepth_;
  if (transactionDepth_ == 0) Flush(kPlayBusyMs);
}

void SqlitePrefs::Save() {
  if (!Flush(kExitBusyMs)) {
    Log::Error(kComponent, "Still cannot save " + std::to_string(unsaved_.size()) +
                               " preferences to " + file_.string() +
                               "; they last only as long as this run");
    return;
  }
  if (db_ == nullptr) return;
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
  std::error_code ec;
  // A folder where the file belongs is no database either, and it is set aside the same way.
  const bool folderInTheWay = std::filesystem::is_directory(file, ec);
  if (!folderInTheWay) {
    if (auto prefs = SqlitePrefs::Open(file, failure)) return prefs;
  } else {
    failure = {SQLITE_NOTADB, "a folder, not a database"};
  }

  if (IsDamage(failure.code)) {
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
    failure = {};
    if (auto prefs = SqlitePrefs::Open(file, failure)) return prefs;
  }

  // Trouble of the moment: the file stays where it is and gives what it can.
  SqlitePrefs::OpenFailure reading;
  if (auto prefs = SqlitePrefs::OpenForReading(file, reading)) {
    Log::Error(kComponent, "Cannot write to " + where + " (" + failure.message +
                               "); using the values saved there, keeping this run's changes in "
                               "memory and trying again to save them");
    return prefs;
  }
  Log::Error(kComponent, "Cannot read " + where + " (" + reading.message +
                             "); left it as it is, and this run's values are kept in memory "
                             "only");
  return inMemory();
}

}  // namespace engine
