// The command line and --set-pref values: arguments separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/engine/log.h"
#include "platform/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static engine::LogCapture quiet(engine::LogCapture::Echo::Silence);
  quiet.Clear();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == '\0') {
      args.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  std::ostringstream err;
  const auto options = app::ParseCommandLine(args, err);
  // A refused command line always says why.
  if (!options && err.str().empty()) __builtin_trap();

  for (const auto& arg : args) {
    std::string key;
    engine::PrefValue value;
    std::string error;
    if (!engine::ParsePrefAssignment(arg, key, value, error)) {
      if (error.empty()) __builtin_trap();
      continue;
    }
    // What is taken is saved and printed back so that it reads the same again: a text as it
    // was given, a number perhaps without its leading zeros.
    engine::MemoryPrefs prefs;
    if (const auto* number = std::get_if<int32_t>(&value)) {
      prefs.SetInt(key, *number);
    } else {
      prefs.SetString(key, std::get<std::string>(value));
    }
    std::string printed = engine::FormatPrefs(prefs);
    printed.pop_back();  // the line's end
    std::string againKey;
    engine::PrefValue again;
    if (!engine::ParsePrefAssignment(printed, againKey, again, error) || againKey != key ||
        again != value) {
      __builtin_trap();
    }
  }
  return 0;
}
