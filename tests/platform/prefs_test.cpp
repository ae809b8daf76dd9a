#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/engine/log.h"
#include "platform/prefs.h"
#include "platform/sqlite/sqlite_prefs.h"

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
  return in ? bytes : std::string();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(gen() & 0xff);
  return bytes;
}

// Names parameterized cases after their `name` field.
struct ParamName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& param) const {
    return param.param.name;
  }
};

// A real store file large enough that damage in the middle lands in table pages.
void WriteManyRows(const fs::path& db) {
  auto prefs = OpenPrefsStore(db.parent_path());
  for (int i = 0; i < 2000; ++i) {
    prefs->SetString("row-" + std::to_string(i), std::string(200, static_cast<char>('a' + i % 26)));
  }
}

// A second connection straight to the file, for what the store itself must not be asked to do.
class RawDb {
 public:
  explicit RawDb(const fs::path& file) {
    if (sqlite3_open_v2(file.string().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db_);
    }
  }
  ~RawDb() { sqlite3_close_v2(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  int64_t QueryInt(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    int64_t result = -1;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      result = sqlite3_column_int64(stmt, 0);
    } else {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    }
    sqlite3_finalize(stmt);
    return result;
  }

  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (error != nullptr ? error : "?");
    }
    sqlite3_free(error);
  }

 private:
  sqlite3* db_ = nullptr;
};

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    dir_ = fs::temp_directory_path() /
           ("curbside-prefs-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  void TearDown() override {
    std::error_code ec;
    // Tests may leave read-only folders behind; open them up so they can be removed.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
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
      const bool companion =
          name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
      if (name.starts_with("prefs.db.bad-") && !companion) found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  fs::path dir_;
};

// ---------------------------------------------------------------------------------------------
// Behaviour every store shares.

struct StoreKind {
  const char* name;
  std::function<std::unique_ptr<Prefs>(const fs::path&)> open;
  friend void PrintTo(const StoreKind& k, std::ostream* os) { *os << k.name; }
};

class PrefsContractTest : public TempDirTest, public ::testing::WithParamInterface<StoreKind> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    prefs_ = GetParam().open(dir_);
  }
  void TearDown() override {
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
  EXPECT_TRUE(prefs_->All().empty());
}

TEST_P(PrefsContractTest, ValuesRoundTrip) {
  const int32_t ints[] = {0, 1, -1, 42, INT32_MIN, INT32_MAX};
  for (int32_t v : ints) {
    prefs_->SetInt("n", v);
    EXPECT_EQ(prefs_->GetInt("n", 5), v);
  }
  const std::string strings[] = {
      "", "Sam", "line\nbreak", "naïve 🚕", std::string("nul\0mid", 7), std::string(5000, 'x')};
  for (const std::string& v : strings) {
    prefs_->SetString("s", v);
    EXPECT_EQ(prefs_->GetString("s", "default"), v);
  }
}

TEST_P(PrefsContractTest, OtherTypeReadsDefault) {
  prefs_->SetString("looks-numeric", "12");
  prefs_->SetInt("number", 3);
  EXPECT_EQ(prefs_->GetInt("looks-numeric", -1), -1);
  EXPECT_EQ(prefs_->GetString("number", "d"), "d");

  // Overwriting with the other type replaces the value rather than keeping both.
  prefs_->SetInt("looks-numeric", 9);
  EXPECT_EQ(prefs_->GetInt("looks-numeric", -1), 9);
  EXPECT_EQ(prefs_->GetString("looks-numeric", "d"), "d");
}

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
  const fs::path nested = dir_ / "a" / "b";
  LogCapture cap;
  auto prefs = OpenPrefsStore(nested);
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
  EXPECT_EQ(prefs->All().size(), 2u);
}

TEST_F(SqlitePrefsTest, WritesSurviveAProcessThatDiesWithoutSaving) {
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    auto prefs = OpenPrefsStore(dir_);
    prefs->SetInt("coins", 41);
    prefs->SetString("car", "cab");
    prefs.release();  // NOLINT: no destructor, no Save: the process just stops
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  LogCapture cap;
  auto prefs = OpenPrefsStore(dir_);
  EXPECT_EQ(prefs->GetInt("coins"), 41);
  EXPECT_EQ(prefs->GetString("car"), "cab");
  EXPECT_EQ(cap.ErrorCount(), 0);
}

TEST_F(SqlitePrefsTest, SaveLeavesEveryWriteInTheMainFile) {
  auto prefs = OpenPrefsStore(dir_);
  prefs->SetInt("volume", 6);
  prefs->Save();
  // The main file alone, without the log, must already hold the value.
  const fs::path copyDir = dir_ / "copy";
  fs::create_directories(copyDir);
  fs::copy_file(DbPath(), copyDir / "prefs.db");
  EXPECT_EQ(OpenPrefsStore(copyDir)->GetInt("volume"), 6);
}

TEST_F(SqlitePrefsTest, ReadsComeFromMemory) {
  auto prefs = OpenPrefsStore(dir_);
  prefs->SetInt("volume", 6);
  RawDb(DbPath()).Exec("UPDATE prefs SET value = 99");
  EXPECT_EQ(prefs->GetInt("volume"), 6);
}

TEST_F(SqlitePrefsTest, FailedWriteLogsOnceAndKeepsTheValueForThisRun) {
  auto prefs = OpenPrefsStore(dir_);
  prefs->SetInt("volume", 1);
  {
    RawDb holder(DbPath());
    holder.Exec("BEGIN IMMEDIATE");
    LogCapture cap;
    prefs->SetInt("volume", 2);
    EXPECT_EQ(cap.ErrorCount(), 1);
    EXPECT_TRUE(cap.Contains(Severity::Error, DbPath().string()));
    EXPECT_EQ(prefs->GetInt("volume"), 2);
    holder.Exec("ROLLBACK");
  }
  // The statement is usable again once the lock is gone.
  prefs->SetString("name", "Sam");
  prefs.reset();
  auto reopened = OpenPrefsStore(dir_);
  EXPECT_EQ(reopened->GetInt("volume"), 1);
  EXPECT_EQ(reopened->GetString("name"), "Sam");
}

// ---------------------------------------------------------------------------------------------
// Keys that would break a store that builds SQL from text or trims keys.

TEST_F(SqlitePrefsTest, OddKeysRoundTripWithoutDisturbingOthers) {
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
  EXPECT_EQ(prefs->All().size(), keys.size() + 1);
  EXPECT_EQ(cap.ErrorCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Damaged files: set aside untouched, one error line, and a working fresh store.

struct Damage {
  const char* name;
  std::function<void(const fs::path&)> apply;
  friend void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }
};

class DamagedFileTest : public TempDirTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedFileTest, IsMovedAsideAndAFreshStoreIsUsed) {
  GetParam().apply(DbPath());
  const std::string original = ReadBytes(DbPath());
  ASSERT_FALSE(original.empty());

  {
    LogCapture cap;
    auto prefs = OpenPrefsStore(dir_);
    EXPECT_EQ(cap.ErrorCount(), 1);
    EXPECT_EQ(cap.Count(Severity::Error, DbPath().string()), 1);
    EXPECT_NE(dynamic_cast<SqlitePrefs*>(prefs.get()), nullptr);
    EXPECT_TRUE(prefs->All().empty());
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
                 const std::string junk = RandomBytes(bytes.size() / 3, 11);
                 bytes.replace(bytes.size() / 3, junk.size(), junk);
                 WriteBytes(db, bytes);
               }},
        Damage{"Truncated",
               [](const fs::path& db) {
                 WriteManyRows(db);
                 fs::resize_file(db, fs::file_size(db) / 2 + 123);
               }},
        // Loading the values scans the table only, never the key index.
        Damage{"DamagedKeyIndex",
               [](const fs::path& db) {
                 WriteManyRows(db);
                 int64_t root = 0;
                 int64_t pageSize = 0;
                 {
                   RawDb raw(db);
                   root = raw.QueryInt("SELECT rootpage FROM sqlite_master WHERE type = 'index'");
                   pageSize = raw.QueryInt("PRAGMA page_size");
                 }
                 std::string bytes = ReadBytes(db);
                 const auto page = static_cast<size_t>(pageSize);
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
  EXPECT_EQ(ReadBytes(aside[0].string() + "-wal"), wal);
  EXPECT_EQ(OpenPrefsStore(dir_)->GetInt("volume"), 2);
}

TEST_F(SqlitePrefsTest, EarlierMovedAsideFilesAreNeverReplaced) {
  const std::string first = RandomBytes(4096, 1);
  const std::string second = RandomBytes(4096, 2);
  LogCapture cap;
  WriteBytes(DbPath(), first);
  OpenPrefsStore(dir_).reset();
  fs::remove(DbPath());
  WriteBytes(DbPath(), second);
  OpenPrefsStore(dir_).reset();

  const auto aside = MovedAside();
  ASSERT_EQ(aside.size(), 2u);
  std::vector<std::string> contents = {ReadBytes(aside[0]), ReadBytes(aside[1])};
  std::sort(contents.begin(), contents.end());
  std::vector<std::string> expected = {first, second};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(contents, expected);
}

TEST_F(SqlitePrefsTest, DirectoryInPlaceOfTheFile) {
  fs::create_directories(DbPath());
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

TEST_F(SqlitePrefsTest, UnreadableFileIsMovedAside) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
  {
    auto prefs = OpenPrefsStore(dir_);
    prefs->SetInt("volume", 3);
  }
  const std::string original = ReadBytes(DbPath());
  fs::permissions(DbPath(), fs::perms::none);
  {
    LogCapture cap;
    auto prefs = OpenPrefsStore(dir_);
    EXPECT_EQ(cap.ErrorCount(), 1);
    EXPECT_EQ(cap.Count(Severity::Error, DbPath().string()), 1);
    EXPECT_EQ(prefs->GetInt("volume", -1), -1);
    prefs->SetInt("volume", 4);
  }
  const auto aside = MovedAside();
  ASSERT_EQ(aside.size(), 1u);
  fs::permissions(aside[0], fs::perms::owner_read);
  EXPECT_EQ(ReadBytes(aside[0]), original);
  EXPECT_EQ(OpenPrefsStore(dir_)->GetInt("volume"), 4);
}

TEST_F(SqlitePrefsTest, FileInUseIsLeftAloneForTheNextRun) {
  {
    auto prefs = OpenPrefsStore(dir_);
    prefs->SetInt("volume", 3);
  }
  {
    RawDb holder(DbPath());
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
  EXPECT_EQ(OpenPrefsStore(dir_)->GetInt("volume"), 3);
}

// ---------------------------------------------------------------------------------------------
// No usable folder at all: the game goes on with values in memory.

TEST_F(SqlitePrefsTest, FolderThatCannotBeCreatedFallsBackToMemory) {
  WriteBytes(dir_ / "file", "x");
  const fs::path impossible = dir_ / "file" / "data";
  LogCapture cap;
  auto prefs = OpenPrefsStore(impossible);
  EXPECT_EQ(cap.ErrorCount(), 1);
  EXPECT_TRUE(cap.Contains(Severity::Error, (impossible / "prefs.db").string()));
  EXPECT_NE(dynamic_cast<MemoryPrefs*>(prefs.get()), nullptr);
  prefs->SetInt("volume", 2);
  EXPECT_EQ(prefs->GetInt("volume"), 2);
}

TEST_F(SqlitePrefsTest, ReadOnlyFolderFallsBackToMemory) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  LogCapture cap;
  auto prefs = OpenPrefsStore(dir_);
  EXPECT_EQ(cap.ErrorCount(), 1);
  EXPECT_TRUE(cap.Contains(Severity::Error, DbPath().string()));
  EXPECT_NE(dynamic_cast<MemoryPrefs*>(prefs.get()), nullptr);
  prefs->SetString("name", "Sam");
  EXPECT_EQ(prefs->GetString("name"), "Sam");
  EXPECT_FALSE(fs::exists(DbPath()));
}

// ---------------------------------------------------------------------------------------------
// Command-line assignments and the support dump.

struct AssignmentCase {
  const char* text;
  const char* key;
  PrefValue value;
};

TEST(ParsePrefAssignment, SplitsKeyAndTypesValue) {
  const AssignmentCase cases[] = {
      {"volume=12", "volume", 12},
      {"offset=-3", "offset", -3},
      {"n=0", "n", 0},
      {"max=2147483647", "max", INT32_MAX},
      {"min=-2147483648", "min", INT32_MIN},
      {"big=2147483648", "big", std::string("2147483648")},
      {"small=-2147483649", "small", std::string("-2147483649")},
      {"huge=99999999999", "huge", std::string("99999999999")},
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
    ASSERT_TRUE(engine::ParsePrefAssignment(c.text, key, value)) << c.text;
    EXPECT_EQ(key, c.key) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(ParsePrefAssignment, RejectsMissingKeyOrEqualsAndLeavesOutputsAlone) {
  for (const char* text : {"", "volume", "=12", "="}) {
    std::string key = "untouched";
    PrefValue value = 99;
    EXPECT_FALSE(engine::ParsePrefAssignment(text, key, value)) << '"' << text << '"';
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
  EXPECT_EQ(engine::FormatPrefs(prefs), "Name==odd=\nname=Sam Lee\noffset=-3\nvolume=8\n");
}

}  // namespace
