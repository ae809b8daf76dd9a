#include "ads/check_internet_connectivity.h"

#include <utility>

namespace game {
namespace {

// A round trip slower than this is no connection worth showing an advert over.
constexpr int kSlowestMilliseconds = 119;

}  // namespace

void CheckInternetConnectivity::Awake() {
  if (!_instance) _instance = this;
}

void CheckInternetConnectivity::OnDisable() {
  busy = false;
  tempTime = 0;
}

void CheckInternetConnectivity::CheckInternetConnection(Action action) {
  if (busy) return;
  busy = true;
  StartSequence("StartPing", StartPing(pingTarget, std::move(action)));
}

engine::Sequence CheckInternetConnectivity::StartPing(std::string ip, Action action) {
  f = engine::EndOfFrame();
  // With no target there is nothing to ask: an empty ping is done with no answer.
  p = ip.empty() ? engine::Ping() : sendPing(world(), ip);
  while (true) {
    if (p.isDone() || tempTime >= timeOut) {
      PingFinished(p, action);
      co_return;
    }
    tempTime += static_cast<float>(world().deltaTime());
    co_await f;
  }
}

void CheckInternetConnectivity::PingFinished(engine::Ping ping, const Action& action) {
  busy = false;
  const float waited = tempTime;
  tempTime = 0;
  if (waited >= timeOut) {
    action(false, ping);
    return;
  }
  // No answer reads as a negative time, which must not pass for a fast one.
  const int milliseconds = ping.time();
  const bool connected = ping.isDone() && milliseconds >= 0 && milliseconds <= kSlowestMilliseconds;
  action(connected, ping);
}

}  // namespace game
