#pragma once
// The world's pings: one ICMP socket per ping in flight, read without blocking once a frame.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/net/ping_packet.h"

namespace engine {

namespace detail {

struct PingState {
  bool done = false;
  int milliseconds = -1;
};

}  // namespace detail

class PingClient {
 public:
  PingClient() = default;
  // Pings still in flight end with no answer: whoever holds one is never left waiting.
  ~PingClient();
  PingClient(const PingClient&) = delete;
  PingClient& operator=(const PingClient&) = delete;

  // Sends one echo request to `ipv4` now. `now` is the world's unscaled run time, `cap` the
  // seconds after which the ping ends unanswered. `unanswered` opens no socket and sends
  // nothing, so only the cap ends it (the test back-end).
  std::shared_ptr<detail::PingState> Start(std::string_view ipv4, double now, double cap,
                                           bool unanswered);

  // Once a frame: reads what has arrived, ends pings that are answered or past their cap, and
  // closes the sockets of pings nobody holds any more.
  void Poll(double now);

  size_t inFlight() const { return flights_.size(); }

 private:
  struct Flight {
    std::shared_ptr<detail::PingState> state;
    std::string address;
    int socket = -1;
    bool raw = false;
    uint16_t identifier = 0;
    icmp::Ipv4 target{};
    std::vector<uint8_t> request;
    timespec sentWall{};    // the clock the kernel stamps arrivals with
    timespec sentSteady{};  // the clock that cannot jump
    double cap = 0;
    double deadline = 0;
  };

  // True once the flight is over, answered or failed.
  bool Receive(Flight& flight);
  void Finish(Flight& flight, int milliseconds);

  std::vector<Flight> flights_;
  uint16_t nextSequence_ = 1;
};

}  // namespace engine
