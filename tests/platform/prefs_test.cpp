/*
 * Puts preference stores through the checks that hold for all of them, then puts the SQLite-backed
 * one through reopening, sudden process death, locks, damaged files, failing disks and values of
 * the wrong type. The fixtures build on a base that gives a test its own temporary folder; one
 * layer repeats the same checks per store kind, another adds faults that can be switched on and
 * off. A typical test prepares the file, opens the store under a log capture, counts the error
 * lines, then looks at the disk through a second SQLite connection or by opening the store again.
 * A capture has to exist before the action whose lines it counts, and stores and connections are
 * mostly closed by scope before the file is looked at or changed. The last tests cover parsing
 * KEY=VALUE assignments and printing a store as text.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/engine/log.h"
#include "platform/prefs.h"
#include "platform/sqlite/sqlite_prefs.h"
#include "support/faulty_vfs.h"

namespace {

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::MemoryPrefs;
using engine::OpenPrefsStore;
using engine::Prefs;
using engine::PrefValue;
using engine::Severity;
using engine::SqlitePrefs;

std::string ReadBytes(const fs::path& path) {
  std::error_code ec;
  std::string bytes(fs::file_size(path, ec), '\0');
  if (ec) return {};
  std::ifstream in(path, std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A short read sets the stream's fail bit, so a file read only in part comes back as empty and
  // not as a shortened copy.
  return in ? bytes : std::string();
}

// Replaces whatever the file held. The stream closes on return, so the bytes are in the file
// before the caller opens it another way.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The same seed gives the same bytes on each run, since the standard fixes the output of mt19937;
// a failure can therefore be repeated. Different seeds are used where two files must be told
// apart.
std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(gen() & 0xff);
  return bytes;
}

// Names parameterized cases after their `name` field.
struct ParamName {
  // Works for any parameter struct with a `name` member. GoogleTest wants these names unique
  // within a suite and free of spaces and punctuation.
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& param) const {
    return param.param.name;
  }
};

// A real store file large enough that damage in the middle lands in table pages.
void WriteManyRows(const fs::path& db) {
  // The store is given the folder and picks the file name itself, so `db` has to be the prefs.db
  // inside it. It closes on return, before the caller edits the file's bytes.
  auto prefs = OpenPrefsStore(db.parent_path());
  // One transaction for 2000 values of 200 bytes, about 400 KB; outside it each write would be a
  // synced commit of its own.
  prefs->Transaction([&] {
    for (int i = 0; i < 2000; ++i) {
      prefs->SetString("row-" + std::to_string(i),
                       std::string(200, static_cast<char>('a' + i % 26)));
    }
  });
}

// A second connection straight to the file, for what the store itself must not be asked to do.
class RawDb {
 public:
  explicit RawDb(const fs::path& file) {
    // Without SQLITE_OPEN_CREATE a missing file is a failure here, not a new empty database that
    // would hide the mistake.
    if (sqlite3_open_v2(file.string().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db_);
    }
  }
  // Also runs after a failed open, since SQLite normally hands back a handle even then; closing a
  // null one does nothing.
  ~RawDb() { sqlite3_close_v2(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  // Returns the first column of the first row. A statement that fails or finds no row records a
  // test failure and yields -1, so a missing key cannot pass unnoticed. Texts and blobs are
  // checked by comparing them inside the SQL, which gives 1 or 0.
  int64_t QueryInt(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    int64_t result = -1;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      result = sqlite3_column_int64(stmt, 0);
    } else {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    }
    // Runs on both paths; finalizing a null statement, as left by a failed prepare, does nothing.
    sqlite3_finalize(stmt);
    return result;
  }

  // Runs the statement and drops any rows. A failure is recorded but does not stop the test, so
  // later steps still run.
  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (error != nullptr ? error : "?");
    }
    // The message is allocated by SQLite and must go back through its own free, which accepts null
    // when there was no error.
    sqlite3_free(error);
  }

 private:
  sqlite3* db_ = nullptr;
};

// Gives a test an empty folder before it starts and removes it afterwards, even if the test took
// permissions away.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart, and the counter keeps the
    // tests within one program apart.
    static std::atomic<int> counter{0};
    dir_ = fs::temp_directory_path() /
           ("curbside-prefs-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    // Process ids come round again, so a folder left by a run that died could carry this very
    // name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  void TearDown() override {
    std::error_code ec;
    // Tests may leave read-only folders behind; open them up so they can be removed.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    // The iterator enters a subfolder only when it moves on, after the loop body has given that
    // subfolder its permissions back. The error code is cleared by a successful move, so one entry
    // that cannot be changed does not end the walk.
    for (auto it = fs::recursive_directory_iterator(dir_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(dir_, ec);
  }

  fs::path DbPath() const { return dir_ / "prefs.db"; }

  // The files the store set aside, without their -wal/-shm companions.
  std::vector<fs::path> MovedAside() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      // SQLite names its companions after the database, so each set-aside store can bring several
      // files. Skipping them makes the length of the result the number of stores set aside.
      const bool companion =
          name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
      if (name.starts_with("prefs.db.bad-") && !companion) found.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes indexing into the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
  }

  fs::path dir_;
};

// ---------------------------------------------------------------------------------------------
// Behaviour every store shares.

struct StoreKind {
  const char* name;
  // Gets the test's folder; the memory kind ignores it.
  std::function<std::unique_ptr<Prefs>(const fs::path&)> open;
  // GoogleTest finds this by argument lookup and would otherwise print the raw bytes of the struct
  // in its messages.
  friend void PrintTo(const StoreKind& k, std::ostream* os) { *os << k.name; }
};

// Runs each check once per store kind and demands at the end that no error was logged from opening
// to closing.
class PrefsContractTest : public TempDirTest, public ::testing::WithParamInterface<StoreKind> {
 protected:
  void SetUp() override {
    // The folder has to exist before the store is opened in it.
    TempDirTest::SetUp();
    prefs_ = GetParam().open(dir_);
  }
  void TearDown() override {
    // Closing comes first, so that errors logged by the store's destructor are counted too and the
    // folder is removed with no store open on it.
    prefs_.reset();
    EXPECT_EQ(cap_.ErrorCount(), 0);
    TempDirTest::TearDown();
  }

  LogCapture cap_;
  std::unique_ptr<Prefs> prefs_;
};

TEST_P(PrefsContractTest, FreshStoreReadsDefaults) {
  EXPECT_EQ(prefs_->GetInt("volume", 7), 7);
  EXPECT_EQ(prefs_->GetInt("volume"), 0);
  EXPECT_EQ(prefs_->GetString("name", "Sam"), "Sam");
  EXPECT_EQ(prefs_->GetString("name"), "");
  // Coming after the reads, this also shows that asking with a default does not store that
  // default.
  EXPECT_TRUE(prefs_->All().empty());
}

TEST_P(PrefsContractTest, ValuesRoundTrip) {
  const int32_t ints[] = {0, 1, -1, 42, INT32_MIN, INT32_MAX};
  for (int32_t v : ints) {
    prefs_->SetInt("n", v);
    // The default 5 is not among the values tried, so a lost write cannot look like a good one.
    EXPECT_EQ(prefs_->GetInt("n", 5), v);
  }
  // The explicit length 7 keeps the text behind the embedded zero byte, where a plain literal
  // would stop after three characters. The empty text is read with a non-empty default, which
  // tells a stored empty value from an absent one.
  const std::string strings[] = {
      "", "Sam", "line\nbreak", "naïve 🚕", std::string("nul\0mid", 7), std::string(5000, 'x')};
  for (const std::string& v : strings) {
    prefs_->SetString("s", v);
    EXPECT_EQ(prefs_->GetString("s", "default"), v);
  }
}

TEST_P(PrefsContractTest, OverwritingWithTheOtherTypeReplacesTheValue) {
  prefs_->SetString("looks-numeric", "12");
  prefs_->SetInt("looks-numeric", 9);
  EXPECT_EQ(prefs_->GetInt("looks-numeric", -1), 9);
  prefs_->SetString("looks-numeric", "x");
  EXPECT_EQ(prefs_->GetString("looks-numeric", "d"), "x");
  // One key holds one value whatever its type: the text and the number do not live side by side.
  EXPECT_EQ(prefs_->All().size(), 1u);
}

// Keys go in as b, a, c, and b is written again with 20. The expected list thus checks the
// sorting, and that an overwrite leaves one entry with the last value.
TEST_P(PrefsContractTest, AllListsEveryKeySorted) {
  prefs_->SetInt("b", 2);
  prefs_->SetString("a", "x");
  prefs_->SetInt("c", 3);
  prefs_->SetInt("b", 20);
  const std::vector<std::pair<std::string, PrefValue>> expected = {
      {"a", PrefValue(std::string("x"))}, {"b", PrefValue(20)}, {"c", PrefValue(3)}};
  EXPECT_EQ(prefs_->All(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, PrefsContractTest,
    ::testing::Values(StoreKind{"Memory",
                                [](const fs::path&) { return std::make_unique<MemoryPrefs>(); }},
                      StoreKind{"Sqlite", [](const fs::path& dir) { return OpenPrefsStore(dir); }}),
    ParamName{});

// ---------------------------------------------------------------------------------------------
// Durability.

using SqlitePrefsTest = TempDirTest;

TEST_F(SqlitePrefsTest, OpensASqliteStoreInAFolderItCreates) {
  // Neither `a` nor `b` exists yet, so more than one level has to be created.
  const fs::path nested = dir_ / "a" / "b";
  LogCapture cap;
  auto prefs = OpenPrefsStore(nested);
  // Without this check a fallback to memory would go unnoticed by tests that read back only within
  // one run.
  EXPECT_NE(dynamic_cast<SqlitePrefs*>(prefs.get()), nullptr);
  EXPECT_TRUE(fs::is_regular_file(nested / "prefs.db"));
  EXPECT_EQ(cap.ErrorCount(), 0);
}

TEST_F(SqlitePrefsTest, ValuesSurviveReopening) {
  {
    auto prefs = OpenPrefsStore(dir_);
    prefs->SetInt("volume", 3);
    prefs->SetInt("volume", 8);  // the last write wins
    prefs->SetString("name", "Sam");
  }
  auto prefs = OpenPrefsStore(dir_);
  EXPECT_EQ(prefs->GetInt("volume"), 8);
  EXPECT_EQ(prefs->GetString("name"), "Sam");
  // Two keys after three writes: the second write of volume replaced the first on disk as well.
  EXPECT_EQ(prefs->All().size(), 2u);
}

TEST_F(SqlitePrefsTest, WritesSurviveAProcessThatDiesWithoutSaving) {
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // Opened after the fork, because a SQLite connection must not be carried from one process into
    // another.
    auto prefs = OpenPrefsStore(dir_);
    prefs->SetInt("coins", 41);
    prefs->SetString("car", "cab");
    prefs.release();  // NOLINT: no destructor, no Save: the process just stops
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Failed checks in the child do not reach this process, so its exit status is the only sign that
  // it got to the end; a crash by signal is caught here too.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  LogCapture cap;
  auto prefs = OpenPrefsStore(dir_);
  EXPECT_EQ(prefs->GetInt("coins"), 41);
  EXPECT_EQ(prefs->GetString("car"), "cab");
  EXPECT_EQ(cap.ErrorCount(), 0);
}

// A game stopped inside a transaction leaves none of it on disk; one stopped just after it
// leaves all of it.
TEST_F(SqlitePrefsTest, ATransactionLastsWholeOrNotAtAll) {
  for (const bool diesInside : {true, false}) {
    SCOPED_TRACE(diesInside ? "dies inside" : "dies after");
    // The second pass must not find the rows of the first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      auto prefs = OpenPrefsStore(dir_);
      // Committed before the transaction starts, so both outcomes can be told apart: dying inside
      // leaves 2 here and no Total_Coins, dying after leaves 0 and 250.
      prefs->SetInt("WatchVideo3", 2);
      prefs->Transaction([&] {
        prefs->SetInt("Total_Coins", 250);
        prefs->SetInt("WatchVideo3", 0);
        // Ends the process from within the callback, after both writes but before the transaction
        // can commit.
        if (diesInside) _exit(0);
      });
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto prefs = OpenPrefsStore(dir_);
    EXPECT_EQ(prefs->GetInt("Total_Coins", -1), diesInside ? -1 : 250);
    EXPECT_EQ(prefs->GetInt("WatchVideo3", -1), diesInside ? 2 : 0);
  }
}

TEST_F(SqlitePrefsTest, SaveLeavesEveryWriteInTheMainFile) {
  auto prefs = OpenPrefsStore(dir_);
  prefs->SetInt("volume", 6);
  prefs->Save();
  // The main file alone, without the log, must already hold the value.
  const fs::path copyDir = dir_ / "copy";
  fs::create_directories(copyDir);
  // Copied while the store is still open: closing the last connection would also move the log into
  // the main file, and Save would then not be what is tested.
  fs::copy_file(DbPath(), copyDir / "prefs.db");
  EXPECT_EQ(OpenPrefsStore(copyDir)->GetInt("volume"), 6);
}

TEST_F(SqlitePrefsTest, ReadsComeFromMemory) {
  auto prefs = OpenPrefsStore(dir_);
  prefs->SetInt("volume", 6);
  // The temporary connection changes the row behind the store's back and closes at the end of the
  // statement. A read that went to the disk would give 99.
  RawDb(DbPath()).Exec("UPDATE prefs SET value = 99");
  EXPECT_EQ(prefs->GetInt("volume"), 6);
}

TEST_F(SqlitePrefsTest, AWriteThatMeetsALockLandsOnceTheLockIsGone) {
  auto prefs = OpenPrefsStore(dir_);
  prefs->SetInt("volume", 1);
  {
    RawDb holder(DbPath());
    // Takes the write lock without changing anything, so other connections can read but not write.
    holder.Exec("BEGIN IMMEDIATE");
    LogCapture cap;
    const auto before = std::chrono::steady_clock::now();
    prefs->SetInt("volume", 2);
    prefs->SetInt("coins", 300);
    prefs->RetryUnsaved();
    // A lock costs the frame a few milliseconds at most, however often it is met.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
    // Three tries met the lock, two writes and one retry, and they log one error between them.
    EXPECT_EQ(cap.ErrorCount(), 1);
    EXPECT_TRUE(cap.Contains(Severity::Error, DbPath().string()));
    EXPECT_EQ(prefs->GetInt("volume"), 2);
    // Counts keys that wait: volume and coins.
    EXPECT_EQ(prefs->unsavedCount(), 2u);
    holder.Exec("ROLLBACK");
  }
  // The next write takes what waited along with it.
  LogCapture cap;
  prefs->SetString("name", "Sam");
  EXPECT_EQ(prefs->unsavedCount(), 0u);
  EXPECT_EQ(cap.ErrorCount(), 0);
  EXPECT_TRUE(cap.Contains(Severity::Info, "what had waited"));
  // Read through another connection, because the store answers from memory and would give these
  // values even if nothing had landed.
  RawDb check(DbPath());
  EXPECT_EQ(check.QueryInt("SELECT value FROM prefs WHERE key = 'volume'"), 2);
  EXPECT_EQ(check.QueryInt("SELECT value FROM prefs WHERE key = 'coins'"), 300);
}

// ---------------------------------------------------------------------------------------------
// Keys that would break a store that builds SQL from text or trims keys.

TEST_F(SqlitePrefsTest, OddKeysRoundTripWithoutDisturbingOthers) {
  // Quotes and SQL fragments, an empty key, non-Latin text, a very long key, three spellings that
  // differ in case only, and two keys that become the same if cut at a zero byte.
  const std::vector<std::string> keys = {
      "",
      "'",
      "\"; DROP TABLE prefs; --",
      "'); DELETE FROM prefs; --",
      "ключ 🚕 キー",
      std::string(10000, 'k'),
      "volume",
      "Volume",
      "VOLUME",
      "a",
      std::string("a\0b", 3),
  };
  {
    auto prefs = OpenPrefsStore(dir_);
    prefs->SetInt("bystander", 77);
    for (size_t i = 0; i < keys.size(); ++i) {
      // The value carries both the index and the key, so two keys that were mixed up or merged
      // show in the comparison.
      prefs->SetString(keys[i], "value " + std::to_string(i) + " " + keys[i]);
    }
  }
  LogCapture cap;
  auto prefs = OpenPrefsStore(dir_);
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(prefs->GetString(keys[i]), "value " + std::to_string(i) + " " + keys[i])
        << "key #" << i;
  }
  EXPECT_EQ(prefs->GetInt("bystander"), 77);
  // All 11 keys and the bystander, so 12 entries; keys folded together would make fewer.
  EXPECT_EQ(prefs->All().size(), keys.size() + 1);
  EXPECT_EQ(cap.ErrorCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Damaged files: set aside untouched, one error line, and a working fresh store.

struct Damage {
  const char* name;
  // Called on an empty folder. It has to leave a non-empty file at the path, with nothing still
  // open on it, because the test compares its bytes later.
  std::function<void(const fs::path&)> apply;
  friend void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }
};

class DamagedFileTest : public TempDirTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedFileTest, IsMovedAsideAndAFreshStoreIsUsed) {
  GetParam().apply(DbPath());
  // Taken before the store sees the file, to prove later that the set-aside copy was not altered.
  const std::string original = ReadBytes(DbPath());
  ASSERT_FALSE(original.empty());

  {
    LogCapture cap;
    auto prefs = OpenPrefsStore(dir_);
    EXPECT_EQ(cap.ErrorCount(), 1);
    // Together with the total above, this means the one error line is also the one that names the
    // file.
    EXPECT_EQ(cap.Count(Severity::Error, DbPath().string()), 1);
    EXPECT_NE(dynamic_cast<SqlitePrefs*>(prefs.get()), nullptr);
    EXPECT_TRUE(prefs->All().empty());
    // Some kinds of damage leave many rows readable, row-5 perhaps among them; even so nothing is
    // carried over into the fresh store.
    EXPECT_EQ(prefs->GetString("row-5", "default"), "default");
    prefs->SetInt("volume", 4);
  }

  const auto aside = MovedAside();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadBytes(aside[0]), original);

  LogCapture cap;
  auto prefs = OpenPrefsStore(dir_);
  EXPECT_EQ(prefs->GetInt("volume"), 4);
  EXPECT_EQ(cap.ErrorCount(), 0);
  // Still one: the second start found the fresh file sound and set nothing more aside.
  EXPECT_EQ(MovedAside().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedFileTest,
    ::testing::Values(
        Damage{"RandomBytes", [](const fs::path& db) { WriteBytes(db, RandomBytes(8192, 7)); }},
        Damage{"TextFile",
               [](const fs::path& db) {
                 WriteBytes(db, "volume=7\nname=Sam\n# not a database at all\n");
               }},
        Damage{"GarbagePages",
               [](const fs::path& db) {
                 WriteManyRows(db);
                 std::string bytes = ReadBytes(db);
                 // Overwrites the middle third. The first third, with the database header, stays
                 // whole, so the file still looks like SQLite and the damage is met only further
                 // in.
                 const std::string junk = RandomBytes(bytes.size() / 3, 11);
                 bytes.replace(bytes.size() / 3, junk.size(), junk);
                 WriteBytes(db, bytes);
               }},
        Damage{"Truncated",
               [](const fs::path& db) {
                 WriteManyRows(db);
                 // The extra 123 bytes make the cut fall inside a page, so the file ends in a
                 // partial one and is far shorter than its header says.
                 fs::resize_file(db, fs::file_size(db) / 2 + 123);
               }},
        // Loading the values scans the table only, never the key index.
        Damage{"DamagedKeyIndex",
               [](const fs::path& db) {
                 WriteManyRows(db);
                 int64_t root = 0;
                 int64_t pageSize = 0;
                 {
                   // Closed by the scope before the bytes are read and rewritten, so no connection
                   // is open on the file during the edit.
                   RawDb raw(db);
                   root = raw.QueryInt("SELECT rootpage FROM sqlite_master WHERE type = 'index'");
                   pageSize = raw.QueryInt("PRAGMA page_size");
                 }
                 std::string bytes = ReadBytes(db);
                 const auto page = static_cast<size_t>(pageSize);
                 // SQLite counts pages from 1, so with pages of 4096 bytes a root page of 3 starts
                 // at byte 8192. Exactly one page is replaced and the table's own pages stay as
                 // they were.
                 bytes.replace(static_cast<size_t>(root - 1) * page, page, RandomBytes(page, 5));
                 WriteBytes(db, bytes);
               }}),
    ParamName{});

TEST_F(SqlitePrefsTest, CompanionFilesMoveWithTheBadFile) {
  WriteBytes(DbPath(), RandomBytes(4096, 3));
  const std::string wal = RandomBytes(4096, 4);
  WriteBytes(dir_ / "prefs.db-wal", wal);
  {
    LogCapture cap;
    OpenPrefsStore(dir_)->SetInt("volume", 2);
  }
  const auto aside = MovedAside();
  ASSERT_EQ(aside.size(), 1u);
  // SQLite finds a log by the database name plus -wal. Left behind, this one would be paired with
  // the fresh file; moved under the matching name, it stays with the file it belongs to.
  EXPECT_EQ(ReadBytes(aside[0].string() + "-wal"), wal);
  EXPECT_EQ(OpenPrefsStore(dir_)->GetInt("volume"), 2);
}

TEST_F(SqlitePrefsTest, EarlierMovedAsideFilesAreNeverReplaced) {
  const std::string first = RandomBytes(4096, 1);
  const std::string second = RandomBytes(4096, 2);
  LogCapture cap;
  WriteBytes(DbPath(), first);
  OpenPrefsStore(dir_).reset();
  // Removes the fresh store that the first opening made, clearing the way for the second bad file.
  fs::remove(DbPath());
  WriteBytes(DbPath(), second);
  OpenPrefsStore(dir_).reset();

  const auto aside = MovedAside();
  ASSERT_EQ(aside.size(), 2u);
  std::vector<std::string> contents = {ReadBytes(aside[0]), ReadBytes(aside[1])};
  // The order of the set-aside names need not be the order of the moves, so contents are compared
  // as sorted lists.
  std::sort(contents.begin(), contents.end());
  std::vector<std::string> expected = {first, second};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(contents, expected);
}

TEST_F(SqlitePrefsTest, DirectoryInPlaceOfTheFile) {
  fs::create_directories(DbPath());
  // A file inside shows that the folder is moved with its contents, not emptied or deleted.
  WriteBytes(DbPath() / "keep.txt", "mine");
  {
    LogCapture cap;
    auto prefs = OpenPrefsStore(dir_);
    EXPECT_EQ(cap.Count(Severity::Error, DbPath().string()), 1);
    EXPECT_EQ(prefs->GetInt("volume", 5), 5);
    prefs->SetInt("volume", 9);
  }
  const auto aside = MovedAside();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadBytes(aside[0] / "keep.txt"), "mine");
  EXPECT_EQ(OpenPrefsStore(dir_)->GetInt("volume"), 9);
}

TEST_F(SqlitePrefsTest, UnreadableFileIsLeftAlone) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
  {
    auto prefs = OpenPrefsStore(dir_);
    prefs->SetInt("volume", 3);
  }
  // Only the mode changes; the contents are still good, which is why the store must report the
  // file but not set it aside.
  fs::permissions(DbPath(), fs::perms::none);
  {
    LogCapture cap;
    auto prefs = OpenPrefsStore(dir_);
    EXPECT_EQ(cap.Count(Severity::Error, DbPath().string()), 1);
    EXPECT_EQ(prefs->GetInt("volume", -1), -1);
  }
  EXPECT_TRUE(MovedAside().empty());
  // Access has to come back before the reopening that shows the saved 3 was never touched.
  fs::permissions(DbPath(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(OpenPrefsStore(dir_)->GetInt("volume"), 3);
}

TEST_F(SqlitePrefsTest, FileInUseIsLeftAloneForTheNextRun) {
  {
    auto prefs = OpenPrefsStore(dir_);
    prefs->SetInt("volume", 3);
  }
  {
    RawDb holder(DbPath());
    // In WAL mode BEGIN EXCLUSIVE alone still lets others read. Exclusive locking mode, set before
    // the transaction, shuts readers out as well, so the store cannot load anything.
    holder.Exec("PRAGMA locking_mode=EXCLUSIVE");
    holder.Exec("BEGIN EXCLUSIVE");
    LogCapture cap;
    auto prefs = OpenPrefsStore(dir_);
    EXPECT_EQ(cap.ErrorCount(), 1);
    EXPECT_TRUE(cap.Contains(Severity::Error, DbPath().string()));
    EXPECT_EQ(prefs->GetInt("volume", -1), -1);
    prefs->SetInt("volume", 5);  // kept in memory only
    EXPECT_EQ(prefs->GetInt("volume"), 5);
    holder.Exec("COMMIT");
  }
  EXPECT_TRUE(MovedAside().empty());
  // The 5 was set in a run that never got to read the file, so it ended with that run and the
  // earlier 3 stands.
  EXPECT_EQ(OpenPrefsStore(dir_)->GetInt("volume"), 3);
}

// ---------------------------------------------------------------------------------------------
// Trouble of the moment, unlike damage: the file stays where it is, what can be read is read,
// and what the run earns waits in memory until the disk takes it.

// Immutable files and folders cannot be written, added to or renamed even by root, which is
// how a read-only folder is had when the tests run as root.
bool SetImmutable(const fs::path& path, bool on) {
  // Read-only, because an immutable file cannot be opened for writing when the flag is to be taken
  // off again.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The current flags are read first so that only the immutable bit changes. File systems without
  // such flags fail here, and a process without the privilege fails at the set below.
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// The folder and everything in it read-only; false when this machine cannot do it.
bool SetFolderReadOnly(const fs::path& dir, bool on) {
  std::vector<fs::path> all = {dir};
  // Only direct entries are covered, which is enough for the store's files. The list is complete
  // before any mode or flag changes.
  for (const auto& entry : fs::directory_iterator(dir)) all.push_back(entry.path());
  if (geteuid() != 0) {
    // The execute bit stays on, since without it the folder's files could not be reached at all.
    // Switching back gives the owner full access; it does not bring back the earlier modes.
    const auto mode = on ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all;
    for (const auto& path : all) fs::permissions(path, mode);
    return true;
  }
  bool ok = true;
  // The call stands before `&& ok` so that a failure does not stop the loop: when flags are taken
  // off, every path must still get its turn.
  for (const auto& path : all) ok = SetImmutable(path, on) && ok;
  return ok;
}

// Writes that would make any file of this process larger than `bytes` fail, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // else the kernel ends the process
    rlimit limit = old_;
    // Only the soft limit drops. The hard one stays, so the destructor can raise the soft limit
    // again without privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    // Comes after the limit is lifted; with the order turned round, a write in between could end
    // the process.
    std::signal(SIGXFSZ, oldHandler_);
  }
  // A copy would put the old limit and handler back a second time, at a moment of its own.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

// Adds the faults a test can switch on, and takes them off again at the end whatever state the
// test stopped in.
class TroubleTest : public TempDirTest {
 protected:
  void TearDown() override {
    // Runs even when an assertion ended the test early. The limit goes first, so that closing the
    // other connection can write if it needs to.
    limit.reset();
    holder.reset();
    // The base class restores permission bits only; an immutable flag left on would keep the
    // folder from being removed.
    SetFolderReadOnly(dir_, false);
    TempDirTest::TearDown();
  }

  // Saves the progress a player has before the run: 1000 coins, mission 3 open.
  void SaveProgress() {
    auto prefs = OpenPrefsStore(dir_);
    prefs->SetInt("Total_Coins", 1000);
    prefs->SetInt("UnlockedMission", 3);
  }
  // A mission won: coins, XP and the next mission, each read before it is written.
  static void Earn(Prefs& prefs) {
    // Because each value builds on the one read, the result shows what the store had loaded: 1000
    // coins become 1300, but a store that loaded nothing would give 300.
    prefs.SetInt("Total_Coins", prefs.GetInt("Total_Coins") + 300);
    prefs.SetInt("Total_XP", prefs.GetInt("Total_XP") + 300);
    prefs.SetInt("UnlockedMission", prefs.GetInt("UnlockedMission", 1) + 1);
  }
  // Follows from one call of Earn on the saved progress: 1000 + 300 coins, 0 + 300 XP, mission 3 +
  // 1.
  static void ExpectEarned(Prefs& prefs) {
    EXPECT_EQ(prefs.GetInt("Total_Coins"), 1300);
    EXPECT_EQ(prefs.GetInt("Total_XP"), 300);
    EXPECT_EQ(prefs.GetInt("UnlockedMission", 1), 4);
  }
  // What is on disk, read without the store.
  void ExpectEarnedOnDisk() {
    // Another connection sees only what has been committed, so values still waiting in the store's
    // memory fail here.
    RawDb raw(DbPath());
    EXPECT_EQ(raw.QueryInt("SELECT value FROM prefs WHERE key = 'Total_Coins'"), 1300);
    EXPECT_EQ(raw.QueryInt("SELECT value FROM prefs WHERE key = 'Total_XP'"), 300);
    EXPECT_EQ(raw.QueryInt("SELECT value FROM prefs WHERE key = 'UnlockedMission'"), 4);
  }

 public:
  // What the faults below put in place and take away.
  testing_support::FaultyVfs vfs;  // before any connection, so that all go through it
  // Open to the fault lambdas, which are not members of the fixture. Both are empty while their
  // fault is off.
  std::optional<FileSizeLimit> limit;
  std::unique_ptr<RawDb> holder;
};

// One kind of trouble with the steps to start and end it. The progress on disk before it starts
// has to be 1000 coins and mission 3, as the shared test expects totals built on those.
struct Fault {
  const char* name;
  bool atOpen;  // in place before the store opens, else from the first write of the run
  std::function<bool(TroubleTest&, const fs::path& dir)> on;  // false: cannot be had here
  // Has to undo `on` completely, because the test then expects one retry to save everything.
  std::function<void(TroubleTest&, const fs::path& dir)> off;
  // Saves the progress of before the run in a file of an older shape, when set.
  std::function<void(const fs::path& db)> olderFile;
  friend void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }
};

class FaultTest : public TroubleTest, public ::testing::WithParamInterface<Fault> {};

// The file is saved, the fault comes either before or after the store opens, a mission is won, and
// the fault is lifted. Until then the file must not change; afterwards the same store must save
// all of it.
TEST_P(FaultTest, TheFileStaysAndEveryEarnedValueLandsOnceTheFaultIsGone) {
  const Fault& fault = GetParam();
  if (fault.olderFile) {
    fault.olderFile(DbPath());
  } else {
    SaveProgress();
  }
  // Read while nothing is wrong yet, for the byte-by-byte comparison under the fault.
  const std::string saved = ReadBytes(DbPath());
  if (fault.atOpen && !fault.on(*this, dir_)) {
    GTEST_SKIP() << "no such fault on this machine";
  }

  LogCapture cap;
  auto prefs = OpenPrefsStore(dir_);
  if (!fault.atOpen) {
    ASSERT_TRUE(fault.on(*this, dir_));
  }
  Earn(*prefs);
  ExpectEarned(*prefs);
  // More writes meet the same trouble and say nothing more.
  prefs->SetInt("Total_Coins", 1300);
  prefs->RetryUnsaved();

  // Three keys wait although Total_Coins was written twice; a later write to a key replaces the
  // one that waits.
  EXPECT_EQ(prefs->unsavedCount(), 3u);
  EXPECT_EQ(cap.Count(Severity::Error, DbPath().string()), 1);
  EXPECT_EQ(cap.ErrorCount(), 1);
  EXPECT_TRUE(MovedAside().empty());
  EXPECT_EQ(ReadBytes(DbPath()), saved);

  fault.off(*this, dir_);
  // The game goes on; one of the next frames' tries lands it all, with no exit needed.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  prefs->RetryUnsaved();
  EXPECT_EQ(prefs->unsavedCount(), 0u);
  // Checked with the store still open, so the values landed by the retry and not by closing.
  ExpectEarnedOnDisk();
  EXPECT_EQ(cap.ErrorCount(), 1);

  // Closed before the next capture starts, so that capture holds only what the reopening says.
  prefs.reset();
  LogCapture after;
  ExpectEarned(*OpenPrefsStore(dir_));
  EXPECT_EQ(after.ErrorCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultTest,
    ::testing::Values(
        Fault{"FullDisk", false,
              [](TroubleTest& fx, const fs::path&) {
                // With a limit of 0 no file of this process can grow, not even by a byte.
                fx.limit.emplace(0);
                return true;
              },
              [](TroubleTest& fx, const fs::path&) { fx.limit.reset(); }, nullptr},
        Fault{"IoError", false,
              [](TroubleTest& fx, const fs::path&) {
                // Holds the SQLite result code that writes are to fail with; 0 lets them through
                // again.
                fx.vfs.failWrites = SQLITE_IOERR_WRITE;
                return true;
              },
              [](TroubleTest& fx, const fs::path&) { fx.vfs.failWrites = 0; }, nullptr},
        Fault{"ExclusiveLockOfAnotherConnection", false,
              [](TroubleTest& fx, const fs::path& dir) {
                fx.holder = std::make_unique<RawDb>(dir / "prefs.db");
                // Begun after the store has loaded its values, so reads go on from memory and only
                // the writes are held up.
                fx.holder->Exec("BEGIN EXCLUSIVE");
                return true;
              },
              [](TroubleTest& fx, const fs::path&) {
                fx.holder->Exec("COMMIT");
                fx.holder.reset();
              },
              nullptr},
        Fault{"ReadOnlyFolder", true,
              [](TroubleTest&, const fs::path& dir) { return SetFolderReadOnly(dir, true); },
              [](TroubleTest&, const fs::path& dir) { SetFolderReadOnly(dir, false); }, nullptr},
        // An older file must gain a table at the start, which a full disk refuses.
        Fault{"FullDiskWhenTheFileMustGrowAtTheStart", true,
              [](TroubleTest& fx, const fs::path&) {
                fx.vfs.failWrites = SQLITE_FULL;
                return true;
              },
              [](TroubleTest& fx, const fs::path&) { fx.vfs.failWrites = 0; },
              [](const fs::path& db) {
                WriteBytes(db, "");  // an empty file is an empty database
                RawDb raw(db);
                // The journal mode is recorded in the file itself, so later connections find it
                // already on.
                raw.Exec("PRAGMA journal_mode=WAL");
                // Has no prefs_rejected table, which files opened by the store are shown to have
                // in the tests further down.
                raw.Exec("CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL)");
                // The same numbers as SaveProgress, so the shared expectations hold for this file
                // too.
                raw.Exec("INSERT INTO prefs VALUES('Total_Coins', 1000), ('UnlockedMission', 3)");
              }}),
    ParamName{});

// A file that cannot be read at all gives this run nothing to build on: writing the run's
// values over it would replace every saved total with this run's alone.
TEST_F(TroubleTest, AFileThatCannotBeReadIsLeftAsItIsAndThisRunStaysInMemory) {
  SaveProgress();
  const std::string saved = ReadBytes(DbPath());
  {
    // Set before opening, so the store never gets to see the 1000 coins.
    vfs.failReads = SQLITE_IOERR_READ;
    LogCapture cap;
    auto prefs = OpenPrefsStore(dir_);
    EXPECT_EQ(cap.ErrorCount(), 1);
    EXPECT_TRUE(cap.Contains(Severity::Error, "left it as it is"));
    EXPECT_EQ(prefs->GetInt("Total_Coins"), 0);
    Earn(*prefs);
    // 0 + 300: this run counts from nothing, which is the total that must not replace the saved
    // one.
    EXPECT_EQ(prefs->GetInt("Total_Coins"), 300);
    // Reading works again before the store closes, so the unchanged bytes below also cover
    // whatever the store does when it ends.
    vfs.failReads = 0;
  }
  EXPECT_TRUE(MovedAside().empty());
  EXPECT_EQ(ReadBytes(DbPath()), saved);
  EXPECT_EQ(OpenPrefsStore(dir_)->GetInt("Total_Coins"), 1000);
}

TEST_F(TroubleTest, WhatStillWaitsAtTheEndIsWrittenThenIfTheDiskTakesIt) {
  SaveProgress();
  auto prefs = OpenPrefsStore(dir_);
  LogCapture cap;
  // Set after opening, so the saved values were loaded and the new totals rest on them.
  vfs.failWrites = SQLITE_FULL;
  Earn(*prefs);
  vfs.failWrites = 0;
  prefs.reset();  // no retry in between: the end of the run is the last chance
  ExpectEarnedOnDisk();
  // The line from the first refused write; landing the values at the end adds no other.
  EXPECT_EQ(cap.ErrorCount(), 1);
}

TEST_F(TroubleTest, WhatCannotBeWrittenByTheEndIsSaidToBeLost) {
  SaveProgress();
  auto prefs = OpenPrefsStore(dir_);
  LogCapture cap;
  vfs.failWrites = SQLITE_FULL;
  Earn(*prefs);
  prefs->Save();
  // The three keys that Earn writes.
  EXPECT_TRUE(cap.Contains(Severity::Error, "Still cannot save 3 preferences"));
  vfs.failWrites = 0;
}

// A commit reaches the disk before the write returns: a power cut right after an award keeps it.
TEST_F(TroubleTest, EveryCommitIsSyncedToTheDisk) {
  auto prefs = OpenPrefsStore(dir_);
  // Both counters are added up, since it does not matter which file a commit syncs, and the checks
  // use "at least" because one commit may sync more than once.
  const int before = vfs.walSyncs + vfs.otherSyncs;
  prefs->SetInt("Total_Coins", 300);
  EXPECT_GE(vfs.walSyncs + vfs.otherSyncs, before + 1);
  prefs->SetInt("Total_Coins", 600);
  EXPECT_GE(vfs.walSyncs + vfs.otherSyncs, before + 2);
}

// ---------------------------------------------------------------------------------------------
// Values the store never writes: said, kept aside with the time, and read as absent.

TEST_F(SqlitePrefsTest, ValuesOfAnotherTypeOrRangeAreSetAsideWithTheTime) {
  // Creates the file and its tables, then closes at the end of the statement, before the other
  // connection writes to it.
  OpenPrefsStore(dir_)->SetInt("bystander", 7);
  {
    RawDb raw(DbPath());
    raw.Exec("INSERT INTO prefs VALUES('Total_Coins', 12.5)");
    // This is 2 to the power 32; cut down to 32 bits it would read as 0 and pass for a real value.
    raw.Exec("INSERT INTO prefs VALUES('Total_XP', 4294967296)");
    raw.Exec("INSERT INTO prefs VALUES('UnlockedMission', x'0102')");
    // The precision repeats the character, which builds a text of 10 MiB inside SQLite.
    raw.Exec("INSERT INTO prefs VALUES('PPAccepted', printf('%.*c', 10485760, 'x'))");
  }
  {
    LogCapture cap;
    auto prefs = OpenPrefsStore(dir_);
    // One error for each odd row; the bystander causes none.
    EXPECT_EQ(cap.ErrorCount(), 4);
    for (const char* said :
         {"'Total_Coins'", "the fraction 12.5", "'Total_XP'", "4294967296", "'UnlockedMission'",
          "a blob of 2 bytes", "'PPAccepted'", "a text of 10485760 bytes"}) {
      EXPECT_TRUE(cap.Contains(Severity::Error, said)) << said;
    }
    EXPECT_EQ(prefs->GetInt("Total_Coins", -1), -1);
    EXPECT_EQ(prefs->GetInt("Total_XP", -1), -1);
    EXPECT_EQ(prefs->GetInt("UnlockedMission", 1), 1);
    EXPECT_EQ(prefs->GetString("PPAccepted", "No"), "No");
    EXPECT_EQ(prefs->GetInt("bystander"), 7);
    prefs->SetInt("Total_Coins", 300);  // the next award does not destroy the old value
  }
  RawDb raw(DbPath());
  EXPECT_EQ(raw.QueryInt("SELECT count(*) FROM prefs_rejected"), 4);
  EXPECT_EQ(raw.QueryInt("SELECT count(*) FROM prefs_rejected WHERE key = 'Total_Coins' AND "
                         "value = 12.5 AND reason LIKE '%fraction%' AND rejected_at LIKE '2%'"),
            1);
  // Kept at its full 64-bit size, not squeezed into the range that was refused.
  EXPECT_EQ(raw.QueryInt("SELECT value FROM prefs_rejected WHERE key = 'Total_XP'"), 4294967296);
  EXPECT_EQ(raw.QueryInt("SELECT value = x'0102' FROM prefs_rejected WHERE key = "
                         "'UnlockedMission'"),
            1);
  EXPECT_EQ(raw.QueryInt("SELECT length(value) FROM prefs_rejected WHERE key = 'PPAccepted'"),
            10485760);
  // The new award sits in the main table while the old 12.5 stays among the rejected, so neither
  // replaces the other.
  EXPECT_EQ(raw.QueryInt("SELECT value FROM prefs WHERE key = 'Total_Coins'"), 300);

  // Said once: the next start finds nothing odd.
  LogCapture cap;
  auto prefs = OpenPrefsStore(dir_);
  EXPECT_EQ(cap.ErrorCount(), 0);
  EXPECT_EQ(prefs->GetInt("Total_Coins"), 300);
}

TEST_F(SqlitePrefsTest, AReadOfTheOtherTypeSetsTheValueAsideOnce) {
  {
    auto prefs = OpenPrefsStore(dir_);
    // Both values are of types the store itself writes, so loading finds nothing wrong with them.
    // Only a read that asks for the other type can tell.
    prefs->SetString("Total_Coins", "5000");
    prefs->SetInt("PPAccepted", 1);
  }
  auto prefs = OpenPrefsStore(dir_);
  {
    LogCapture cap;
    EXPECT_EQ(prefs->GetInt("Total_Coins", 0), 0);
    // The first read already set the value aside, so this one gives the default quietly: three
    // reads, two errors.
    EXPECT_EQ(prefs->GetInt("Total_Coins", 0), 0);
    EXPECT_EQ(prefs->GetString("PPAccepted", "No"), "No");
    EXPECT_EQ(cap.ErrorCount(), 2);
    EXPECT_TRUE(cap.Contains(Severity::Error, "'Total_Coins'"));
    EXPECT_TRUE(cap.Contains(Severity::Error, "a text where a whole number belongs"));
    EXPECT_TRUE(cap.Contains(Severity::Error, "a whole number where a text belongs"));
  }
  prefs->SetInt("Total_Coins", 300);
  RawDb raw(DbPath());
  EXPECT_EQ(raw.QueryInt("SELECT value = '5000' FROM prefs_rejected WHERE key = 'Total_Coins'"), 1);
  EXPECT_EQ(raw.QueryInt("SELECT value FROM prefs_rejected WHERE key = 'PPAccepted'"), 1);
  EXPECT_EQ(raw.QueryInt("SELECT value FROM prefs WHERE key = 'Total_Coins'"), 300);
  // Moved, not copied: nothing new was written to this key, so its row is gone from the main
  // table.
  EXPECT_EQ(raw.QueryInt("SELECT count(*) FROM prefs WHERE key = 'PPAccepted'"), 0);
}

// ---------------------------------------------------------------------------------------------
// No usable folder at all: the game goes on with values in memory.

TEST_F(SqlitePrefsTest, FolderThatCannotBeCreatedFallsBackToMemory) {
  // A plain file where a parent folder is needed stops the folder from being created even for
  // root.
  WriteBytes(dir_ / "file", "x");
  const fs::path impossible = dir_ / "file" / "data";
  LogCapture cap;
  auto prefs = OpenPrefsStore(impossible);
  EXPECT_EQ(cap.ErrorCount(), 1);
  EXPECT_TRUE(cap.Contains(Severity::Error, (impossible / "prefs.db").string()));
  // The opposite of the other failures: with no place for a file there is nothing to save to
  // later, so a pure memory store is right.
  EXPECT_NE(dynamic_cast<MemoryPrefs*>(prefs.get()), nullptr);
  prefs->SetInt("volume", 2);
  EXPECT_EQ(prefs->GetInt("volume"), 2);
}

// ---------------------------------------------------------------------------------------------
// Command-line assignments and the support dump.

struct AssignmentCase {
  const char* text;
  const char* key;
  PrefValue value;
};

TEST(ParsePrefAssignment, SplitsKeyAndTypesValue) {
  // The key ends at the first equals sign and the rest is the value. Only digits with an optional
  // minus become a number; a plus sign, a leading space, an exponent, a fraction or trailing
  // letters leave it a text, and so does nothing at all.
  const AssignmentCase cases[] = {
      {"volume=12", "volume", 12},
      {"offset=-3", "offset", -3},
      {"n=0", "n", 0},
      {"max=2147483647", "max", INT32_MAX},
      {"min=-2147483648", "min", INT32_MIN},
      {"plus=+12", "plus", std::string("+12")},
      {"mixed=12abc", "mixed", std::string("12abc")},
      {"exp=1e3", "exp", std::string("1e3")},
      {"frac=1.5", "frac", std::string("1.5")},
      {"spaced= 12", "spaced", std::string(" 12")},
      {"dash=-", "dash", std::string("-")},
      {"empty=", "empty", std::string()},
      {"name=Sam", "name", std::string("Sam")},
      {"url=a=b=c", "url", std::string("a=b=c")},
  };
  for (const auto& c : cases) {
    std::string key;
    PrefValue value;
    std::string error;
    ASSERT_TRUE(engine::ParsePrefAssignment(c.text, key, value, error)) << c.text;
    EXPECT_EQ(key, c.key) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

// A whole number beyond 32 bits saved as text would read as absent wherever a number is read.
TEST(ParsePrefAssignment, RefusesNoKeyNoEqualsAndIntegersBeyond32BitsAndLeavesOutputsAlone) {
  // Each second item is a part the error message must contain. The numbers lie one past either end
  // of the 32-bit range, and the last is too big for 64 bits as well.
  const std::pair<const char*, const char*> cases[] = {
      {"", "KEY=VALUE"},
      {"volume", "KEY=VALUE"},
      {"=12", "KEY=VALUE"},
      {"=", "KEY=VALUE"},
      {"big=2147483648", "'2147483648' is beyond what a saved whole number holds"},
      {"small=-2147483649", "'-2147483649' is beyond"},
      {"huge=99999999999999999999999", "is beyond"},
  };
  for (const auto& [text, complaint] : cases) {
    // Marks that no case would produce, so any write to the outputs before the refusal shows up.
    std::string key = "untouched";
    PrefValue value = 99;
    std::string error;
    EXPECT_FALSE(engine::ParsePrefAssignment(text, key, value, error)) << '"' << text << '"';
    EXPECT_NE(error.find(complaint), std::string::npos) << error;
    EXPECT_EQ(key, "untouched");
    EXPECT_EQ(value, PrefValue(99));
  }
}

TEST(FormatPrefs, OneLinePerKeySortedByKey) {
  MemoryPrefs prefs;
  EXPECT_EQ(engine::FormatPrefs(prefs), "");
  prefs.SetInt("volume", 8);
  prefs.SetString("name", "Sam Lee");
  prefs.SetInt("offset", -3);
  prefs.SetString("Name", "=odd=");
  // Sorting goes by bytes, so the capital N comes before the small one. Values are printed as they
  // are, which is why the first line has two equals signs in a row: the separator and the start of
  // the value.
  EXPECT_EQ(engine::FormatPrefs(prefs), "Name==odd=\nname=Sam Lee\noffset=-3\nvolume=8\n");
}

}  // namespace
