/*
 * Remembers which events one showing has sent, so that repeats are dropped before any request is
 * made.
 */
#include "platform/ads/ad_tracker.h"

#include "platform/app.h"
#include "platform/engine/log.h"

namespace engine {

bool AdTracker::Send(std::string_view event, const std::vector<std::string>& addresses) {
  if (sent_.contains(event)) return false;
  sent_.emplace(event);
  journal_.emplace_back(event);
  for (const auto& address : addresses) {
    WebGet(*world_, address, WebBudget::Document,
           [name = std::string(event), address](const WebResult& result) {
             if (!result.ok()) {
               Log::Info("Ads", "tracking " + name + " to " + Printable(address, 120) +
                                    " failed: " + result.error);
             }
           });
  }
  return true;
}

void AdTracker::Reset() {
  sent_.clear();
  journal_.clear();
}

}  // namespace engine
