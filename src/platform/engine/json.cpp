/*
 * Wraps a parsed JSON tree in small read-only handles. Parse makes the root, and Get and At hand
 * out children that share ownership of the whole document. A failed lookup gives an empty handle,
 * which answers like null, so lookups can be chained and checked once at the end.
 */
#include "platform/json.h"

#include "platform/engine/json_number.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace engine {
namespace {

using Json = nlohmann::json;

const Json* NodeOf(const std::shared_ptr<const void>& node) {
  return static_cast<const Json*>(node.get());
}

}  // namespace

std::optional<JsonValue> JsonValue::Parse(std::string_view text, std::string& error) {
  // With exceptions off, malformed text comes back as a discarded value; `error` is left alone on
  // success.
  auto document = std::make_shared<Json>(Json::parse(text, nullptr, /*allow_exceptions=*/false));
  if (document->is_discarded()) {
    error = "not JSON";
    return std::nullopt;
  }
  return JsonValue(std::shared_ptr<const void>(std::move(document)));
}

bool JsonValue::isNull() const {
  return node_ == nullptr || NodeOf(node_)->is_null();
}

bool JsonValue::isObject() const {
  return node_ != nullptr && NodeOf(node_)->is_object();
}

bool JsonValue::isArray() const {
  return node_ != nullptr && NodeOf(node_)->is_array();
}

bool JsonValue::isString() const {
  return node_ != nullptr && NodeOf(node_)->is_string();
}

JsonValue JsonValue::Get(std::string_view key) const {
  if (!isObject()) return {};
  const Json& object = *NodeOf(node_);
  const auto it = object.find(key);
  if (it == object.end()) return {};
  // Points at the child but counts on the document's owner, so a child stays valid after the root
  // handle is gone.
  return JsonValue(std::shared_ptr<const void>(node_, &*it));
}

JsonValue JsonValue::At(size_t index) const {
  // The library does not check array bounds here, so the index is tested first.
  if (!isArray() || index >= NodeOf(node_)->size()) return {};
  return JsonValue(std::shared_ptr<const void>(node_, &(*NodeOf(node_))[index]));
}

size_t JsonValue::size() const {
  return isArray() || isObject() ? NodeOf(node_)->size() : 0;
}

std::optional<int> JsonValue::AsInt() const {
  if (node_ == nullptr) return std::nullopt;
  return JsonWholeInt(*NodeOf(node_));
}

std::optional<int> JsonWholeInt(const nlohmann::json& value) {
  constexpr auto kMin = std::numeric_limits<int>::min();
  constexpr auto kMax = std::numeric_limits<int>::max();
  // Must come first: is_number_integer is also true for unsigned values.
  if (value.is_number_unsigned()) {
    const auto n = value.get<uint64_t>();
    if (n <= static_cast<uint64_t>(kMax)) return static_cast<int>(n);
  } else if (value.is_number_integer()) {
    const auto n = value.get<int64_t>();
    if (n >= kMin && n <= kMax) return static_cast<int>(n);
  } else if (value.is_number_float()) {
    const double d = value.get<double>();
    // The range is tested before the cast, which is undefined for a double outside int. 3.0 gives
    // 3; 3.5 and 2147483648.0 give none.
    if (std::isfinite(d) && std::trunc(d) == d && d >= kMin && d <= kMax) {
      return static_cast<int>(d);
    }
  }
  return std::nullopt;
}

std::optional<std::string> JsonValue::AsString() const {
  if (!isString()) return std::nullopt;
  return NodeOf(node_)->get<std::string>();
}

}  // namespace engine
