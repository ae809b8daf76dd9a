#pragma once
// JSON documents that come from outside the game, read without exceptions: a missing key, an
// index past the end or a value of another kind reads as a null value, and each conversion
// says when a value is not what was asked for.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class JsonValue {
 public:
  JsonValue() = default;  // null

  // The one JSON value `text` holds; nullopt with the reason in `error` when it holds
  // anything else (nothing, two values, a syntax error).
  static std::optional<JsonValue> Parse(std::string_view text, std::string& error);

  bool isNull() const;
  bool isObject() const;
  bool isArray() const;
  bool isString() const;

  // The member `key` of an object; null when this is no object or has no such member.
  JsonValue Get(std::string_view key) const;
  // Element `index` of an array; null when this is no array or the index is past the end.
  JsonValue At(size_t index) const;
  // The elements of an array, the members of an object; 0 for anything else.
  size_t size() const;

  // A whole number that fits an int, written as 3 or as 3.0; never 2.5, 1e30, "3" or true.
  std::optional<int> AsInt() const;
  // A JSON string; nothing else converts.
  std::optional<std::string> AsString() const;

 private:
  explicit JsonValue(std::shared_ptr<const void> node) : node_(std::move(node)) {}
  // A value inside the back-end's document, sharing the whole document, so that it stays
  // readable however long it is kept. Empty for null.
  std::shared_ptr<const void> node_;
};

}  // namespace engine
