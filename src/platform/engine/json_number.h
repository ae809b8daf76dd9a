#pragma once
// Reading JSON numbers the way every reader of outside documents in the game does.
#include <nlohmann/json.hpp>

#include <optional>

namespace engine {

// A whole number that fits an int, whether JSON wrote it as 3 or as 3.0; none otherwise.
std::optional<int> JsonWholeInt(const nlohmann::json& value);

}  // namespace engine
