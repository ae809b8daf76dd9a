#pragma once
// The scene's internet check: one ping at a time, answered as connected only when it comes
// back in under 120 ms before the time-out. Placements ask it before showing anything.
#include <functional>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "platform/engine.h"

namespace game {

class CheckInternetConnectivity final : public engine::Component {
 public:
  // Connected or not, and the ping that decided it.
  using Action = std::function<void(bool, const engine::Ping&)>;

  static inline engine::Ref<CheckInternetConnectivity> _instance;
  float timeOut = 1.0f;  // seconds of game time
  float tempTime = 0;
  bool busy = false;
  engine::TimedAwaiter f = engine::EndOfFrame();
  engine::Ping p;
  // Where the check pings; none configured counts as no answer.
  std::string pingTarget;
  // Sends the check's ping: the platform's ICMP echo unless a test puts another in.
  std::function<engine::Ping(engine::World&, std::string_view)> sendPing = engine::StartPing;

  // Runs one check and calls `action` with its answer; dropped while one is running.
  void CheckInternetConnection(Action action);
  engine::Sequence StartPing(std::string ip, Action action);
  void PingFinished(engine::Ping ping, const Action& action);

 protected:
  void Awake() override;
  // A check cut off with its object is over: the next one may start.
  void OnDisable() override;
};

}  // namespace game
