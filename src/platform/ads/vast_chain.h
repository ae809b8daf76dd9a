#pragma once
// Follows a VAST wrapper chain to its inline ad. Fetching goes through a function handed in,
// so a chain can be followed without a network.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/vast_reader.h"

namespace engine {

class Component;
class World;

// Wrappers followed at most on the way to an inline ad.
inline constexpr int kVastMaxWrappers = 5;

// What one fetch of an address brought: `error` empty on success.
struct VastFetched {
  std::string error;
  std::string body;
};
using VastFetch =
    std::function<void(const std::string& address, std::function<void(const VastFetched&)> done)>;

// The end of a chain: the inline ad with every wrapper's impression, error, tracking and
// click-tracking addresses merged in ahead of its own, or an error code with every error
// address met so far. Each document's addresses are resolved against the address it came from.
struct VastResult {
  VastError error = VastError::None;
  std::string message;
  std::optional<VastAd> ad;
  std::vector<std::string> errors;  // with [ERRORCODE] still in them
  bool ok() const { return ad.has_value(); }
};

// Fetches `address` and follows wrappers to an inline ad; `done` runs once, when the fetch
// function has answered the last time. A first fetch that fails reports error None with a
// message: there is no error address to tell yet.
void ResolveVast(const std::string& address, std::size_t byteCap, const VastFetch& fetch,
                 std::function<void(const VastResult&)> done);

// A fetch over WebGet with the document budget; answers between frames. While `owner` is
// given and is destroyed first, nothing is answered.
VastFetch WebVastFetch(World& world, const Component* owner = nullptr);

}  // namespace engine
