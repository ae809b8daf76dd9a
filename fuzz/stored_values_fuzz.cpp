// What a prefs.db holds, whoever wrote it. The first byte chooses how the rest is used:
// even, as rows of any SQLite type under any key; odd, as the bytes of the file itself.
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/log.h"
#include "platform/prefs.h"
#include "platform/sqlite/sqlite_prefs.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder() {
  const fs::path shm = "/dev/shm";
  const fs::path base = fs::is_directory(shm) ? shm : fs::temp_directory_path();
  return base / ("curbside-fuzz-prefs-" + std::to_string(::getpid()));
}

// Takes `n` bytes, or as many as are left.
std::string Take(const uint8_t*& data, size_t& size, size_t n) {
  if (n > size) n = size;
  std::string out(reinterpret_cast<const char*>(data), n);
  data += n;
  size -= n;
  return out;
}

void WriteRows(const fs::path& file, const uint8_t* data, size_t size) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL)", nullptr,
               nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs VALUES(?1, ?2)", -1, &insert, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  while (size >= 2) {
    const uint8_t kind = data[0];
    const size_t keyLength = data[1] % 32;
    data += 2;
    size -= 2;
    const std::string key = Take(data, size, keyLength);
    sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    const std::string value = Take(data, size, kind >> 3);
    int64_t number = 0;
    for (const char c : value) number = number * 251 + static_cast<unsigned char>(c);
    switch (kind & 7) {
      case 0:
        sqlite3_bind_int64(insert, 2, number);
        break;
      case 1:
        sqlite3_bind_int64(insert, 2, number - (int64_t{1} << 31));
        break;
      case 2:
        sqlite3_bind_double(insert, 2, static_cast<double>(number) / 7.0);
        break;
      case 3:
        sqlite3_bind_blob(insert, 2, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        break;
      case 4:  // a long text, by repetition
        sqlite3_bind_text(insert, 2,
                          std::string(size_t{70000}, value.empty() ? 'x' : value[0]).c_str(), -1,
                          SQLITE_TRANSIENT);
        break;
      default:
        sqlite3_bind_text(insert, 2, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        break;
    }
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static engine::LogCapture quiet(engine::LogCapture::Echo::Silence);
  quiet.Clear();
  if (size == 0) return 0;
  static const bool cleanup = std::atexit([] {
                                std::error_code ignored;
                                fs::remove_all(Folder(), ignored);
                              }) == 0;
  (void)cleanup;
  const fs::path dir = Folder();
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  const fs::path file = dir / "prefs.db";
  if (data[0] & 1) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  } else {
    WriteRows(file, data + 1, size - 1);
  }

  int32_t written = 0;
  bool landed = false;
  {
    auto prefs = engine::OpenPrefsStore(dir);
    for (const auto& [key, value] : prefs->All()) {
      // Every value read fits what the store hands out; asking for the other type is answered
      // with the default, however often.
      if (std::holds_alternative<int32_t>(value)) {
        prefs->GetString(key, "d");
        if (prefs->GetString(key, "d") != "d") __builtin_trap();
      } else {
        prefs->GetInt(key, -7);
        if (prefs->GetInt(key, -7) != -7) __builtin_trap();
      }
    }
    written = prefs->GetInt("Total_Coins", 0) / 2 + 1;
    prefs->SetInt("Total_Coins", written);
    prefs->Save();
    landed =
        dynamic_cast<engine::SqlitePrefs*>(prefs.get()) != nullptr && prefs->unsavedCount() == 0;
  }
  // What the store says it saved is there at the next start.
  if (landed && engine::OpenPrefsStore(dir)->GetInt("Total_Coins", -1) != written) {
    __builtin_trap();
  }
  return 0;
}
