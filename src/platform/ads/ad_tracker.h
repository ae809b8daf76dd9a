#pragma once
// An advert's tracking pings for one showing: each event's addresses are requested once,
// fire-and-forget, and a ping that fails costs one log line and nothing else.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class World;

class AdTracker {
 public:
  explicit AdTracker(World& world) : world_(&world) {}

  // Requests every address of `event` ("impression", "start", "clickTracking"...) unless this
  // showing sent that event already. False when it had.
  bool Send(std::string_view event, const std::vector<std::string>& addresses);
  bool sent(std::string_view event) const { return sent_.contains(event); }
  // Events sent so far, in order, for logs and tests.
  const std::vector<std::string>& journal() const { return journal_; }
  // A new showing of the same advert sends everything again.
  void Reset();

 private:
  World* world_;
  std::set<std::string, std::less<>> sent_;
  std::vector<std::string> journal_;
};

}  // namespace engine
