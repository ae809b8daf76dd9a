/*
 * Holds preferences in one sorted in-memory map, turns a command-line assignment into a typed
 * value, and prints a store as text. An entry is an integer or a string, and a setter may change
 * which; the getter of the other type then answers its default. The parser touches no store itself
 * but hands back a key and a value for the caller to use. The listing relies only on All(), so it
 * works on any Prefs.
 */
#include <charconv>
#include <string>
#include <system_error>

#include "platform/prefs.h"

namespace engine {

int32_t MemoryPrefs::GetInt(std::string_view key, int32_t defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  const auto* value = std::get_if<int32_t>(&it->second);
  return value != nullptr ? *value : defaultValue;
}

std::string MemoryPrefs::GetString(std::string_view key, std::string_view defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::string(defaultValue);
  const auto* value = std::get_if<std::string>(&it->second);
  return value != nullptr ? *value : std::string(defaultValue);
}

void MemoryPrefs::SetInt(std::string_view key, int32_t value) {
  // The map compares a string_view directly, so a std::string key is built only for a new entry.
  auto it = values_.find(key);
  if (it == values_.end()) {
    values_.emplace(std::string(key), value);
  } else {
    it->second = value;
  }
}

void MemoryPrefs::SetString(std::string_view key, std::string_view value) {
  auto it = values_.find(key);
  if (it == values_.end()) {
    values_.emplace(std::string(key), std::string(value));
  } else {
    it->second = std::string(value);
  }
}

const PrefValue* MemoryPrefs::Find(std::string_view key) const {
  auto it = values_.find(key);
  // The pointer stays good while other keys come and go, until this key is erased or the store
  // ends.
  return it == values_.end() ? nullptr : &it->second;
}

void MemoryPrefs::Erase(std::string_view key) {
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

std::vector<std::pair<std::string, PrefValue>> MemoryPrefs::All() const {
  return {values_.begin(), values_.end()};
}

bool ParsePrefAssignment(std::string_view text, std::string& key, PrefValue& value,
                         std::string& error) {
  // The first '=' splits the text: "a=b=c" gives key "a" and value "b=c".
  const auto eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    error = "takes KEY=VALUE, not '" + std::string(text) + "'";
    return false;
  }
  const std::string_view valueText = text.substr(eq + 1);
  // A lone "-" leaves no digits and stays text, as do "+5" and an empty value.
  const std::string_view digits = valueText.starts_with('-') ? valueText.substr(1) : valueText;
  const bool integerLooking =
      !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  int32_t number = 0;
  if (integerLooking) {
    const char* end = valueText.data() + valueText.size();
    // from_chars reads the minus sign itself: -2147483648 still fits, while 2147483648 is out of
    // range.
    const auto [ptr, ec] = std::from_chars(valueText.data(), end, number);
    if (ec != std::errc() || ptr != end) {
      // Saved as text it would read as absent, and the next award would replace it.
      error = "'" + std::string(valueText) + "' is beyond what a saved whole number holds (" +
              std::to_string(INT32_MIN) + " to " + std::to_string(INT32_MAX) + ")";
      return false;
    }
  }
  key = std::string(text.substr(0, eq));
  if (integerLooking) {
    value = number;
  } else {
    value = std::string(valueText);
  }
  return true;
}

std::string FormatPrefs(const Prefs& prefs) {
  std::string out;
  for (const auto& [key, value] : prefs.All()) {
    out += key;
    out += '=';
    if (const auto* number = std::get_if<int32_t>(&value)) {
      out += std::to_string(*number);
    } else {
      out += std::get<std::string>(value);
    }
    out += '\n';
  }
  return out;
}

}  // namespace engine
