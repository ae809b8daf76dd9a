#include "platform/net/ping_client.h"

#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace engine {
namespace {

constexpr std::string_view kLog = "Ping";
// Enough to get past a burst of other hosts' ICMP on a raw socket, few enough to cost a frame
// nothing.
constexpr int kReadsPerPoll = 64;
constexpr double kTimeEpsilon = 1e-9;

// Whether the system has been found to allow no ICMP socket at all: said once per process.
std::atomic<bool> g_noSocketSaid{false};

std::string Shown(std::string_view text) {
  return Printable(text, 40);
}

std::string SecondsText(double seconds) {
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text + " s";
}

double Between(const timespec& from, const timespec& to) {
  return static_cast<double>(to.tv_sec - from.tv_sec) +
         static_cast<double>(to.tv_nsec - from.tv_nsec) * 1e-9;
}

timespec Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t;
}

// The kernel's arrival stamp of a message read with SO_TIMESTAMPNS, when it gave one.
std::optional<timespec> ArrivalStamp(msghdr& message) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
      timespec t{};
      std::memcpy(&t, CMSG_DATA(c), sizeof t);
      return t;
    }
  }
  return std::nullopt;
}

}  // namespace

PingClient::~PingClient() {
  for (auto& flight : flights_) Finish(flight, -1);
}

std::shared_ptr<detail::PingState> PingClient::Start(std::string_view ipv4, double now, double cap,
                                                     bool unanswered) {
  auto state = std::make_shared<detail::PingState>();
  const auto target = icmp::ParseIpv4(ipv4);
  if (!target) {
    Log::Error(kLog, "cannot ping '" + Shown(ipv4) + "': not an IPv4 address such as 127.0.0.1");
    state->done = true;
    return state;
  }
  Flight flight;
  flight.state = state;
  flight.address = std::string(ipv4);
  flight.target = *target;
  flight.cap = cap;
  flight.deadline = now + cap;
  if (unanswered) {
    flights_.push_back(std::move(flight));
    return state;
  }

  // A datagram socket needs no privilege where ping_group_range admits the user; a raw one
  // needs CAP_NET_RAW.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
  const int datagramError = errno;
  if (fd < 0) {
    fd = socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    flight.raw = true;
  }
  if (fd < 0) {
    if (!g_noSocketSaid.exchange(true)) {
      Log::Info(kLog, std::string("no ICMP socket may be opened (datagram: ") +
                          std::strerror(datagramError) + ", raw: " + std::strerror(errno) +
                          "): pings get no answer");
    }
    state->done = true;
    return state;
  }
  flight.socket = fd;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  if (flight.raw) {
    // A raw socket hears every ICMP message the host gets: let only echo replies through.
    icmp_filter filter{};
    filter.data = ~(1u << ICMP_ECHOREPLY);
    setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    flight.identifier = static_cast<uint16_t>(getpid());
  }

  // The state's address tells apart pings of this process that share identifier and
  // sequence on raw sockets (two worlds, say).
  const auto tag = reinterpret_cast<uintptr_t>(state.get());
  std::vector<uint8_t> payload = {'C', 'u', 'r', 'b', 's', 'i', 'd', 'e'};
  for (size_t i = 0; i < sizeof tag; ++i) payload.push_back(static_cast<uint8_t>(tag >> (8 * i)));
  flight.request = icmp::EchoRequest(flight.identifier, nextSequence_++, payload);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  std::memcpy(&to.sin_addr, flight.target.data(), flight.target.size());
  // Taken before sending: on loopback the answer can be in before sendto returns.
  flight.sentWall = Now(CLOCK_REALTIME);
  flight.sentSteady = Now(CLOCK_MONOTONIC);
  if (sendto(fd, flight.request.data(), flight.request.size(), MSG_DONTWAIT,
             reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
    Log::Info(kLog, "ping to " + flight.address + " not sent: " + std::strerror(errno));
    Finish(flight, -1);
    return state;
  }
  if (!flight.raw) {
    // The kernel sends a datagram socket's echoes under its own identifier, the socket's port.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
      flight.identifier = ntohs(bound.sin_port);
    }
  }
  flights_.push_back(std::move(flight));
  return state;
}

void PingClient::Poll(double now) {
  for (auto& flight : flights_) {
    if (flight.state.use_count() == 1) {
      Finish(flight, -1);  // nobody waits for it: just close the socket
      continue;
    }
    if (flight.socket >= 0 && Receive(flight)) continue;
    if (now + kTimeEpsilon >= flight.deadline) {
      Log::Info(kLog, "no answer from " + flight.address + " within " + SecondsText(flight.cap));
      Finish(flight, -1);
    }
  }
  std::erase_if(flights_, [](const Flight& f) { return f.state->done; });
}

bool PingClient::Receive(Flight& flight) {
  for (int i = 0; i < kReadsPerPoll; ++i) {
    uint8_t buffer[1500];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    sockaddr_in from{};
    iovec part{buffer, sizeof buffer};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(flight.socket, &message, MSG_DONTWAIT);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
      // A datagram socket reports an unreachable host here.
      Log::Info(kLog, "ping to " + flight.address + " failed: " + std::strerror(errno));
      Finish(flight, -1);
      return true;
    }
    if ((message.msg_flags & MSG_TRUNC) != 0) continue;
    if (std::memcmp(&from.sin_addr, flight.target.data(), flight.target.size()) != 0) continue;
    std::span<const uint8_t> bytes(buffer, static_cast<size_t>(got));
    if (flight.raw) bytes = icmp::IcmpOfIpPacket(bytes);
    if (!icmp::IsEchoReply(bytes, flight.request, flight.identifier)) continue;

    // Read once a frame, the answer would look a frame late: the kernel's stamp says when it
    // came, unless the wall clock jumped meanwhile.
    double seconds = Between(flight.sentSteady, Now(CLOCK_MONOTONIC));
    if (const auto stamp = ArrivalStamp(message)) {
      const double stamped = Between(flight.sentWall, *stamp);
      if (stamped >= 0 && stamped <= seconds) seconds = stamped;
    }
    if (seconds > flight.cap) {
      Log::Info(kLog, "no answer from " + flight.address + " within " + SecondsText(flight.cap));
      Finish(flight, -1);
    } else {
      Finish(flight, static_cast<int>(std::lround(seconds * 1000)));
    }
    return true;
  }
  return false;
}

void PingClient::Finish(Flight& flight, int milliseconds) {
  if (flight.socket >= 0) close(flight.socket);
  flight.socket = -1;
  flight.state->done = true;
  flight.state->milliseconds = milliseconds;
}

bool Ping::isDone() const {
  return state_ == nullptr || state_->done;
}

int Ping::time() const {
  return state_ != nullptr && state_->done ? state_->milliseconds : -1;
}

Ping StartPing(World& world, std::string_view ipv4) {
  return Ping(world.pings().Start(ipv4, world.time().unscaledTime,
                                  world.settings().GetNumber("ping_cap"),
                                  world.app().pingsUnanswered));
}

}  // namespace engine
