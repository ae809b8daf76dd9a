/*
 * Exercises pings from the handle a caller holds down to the bytes on the wire, plus the check for
 * a usable network. The ping tests start a ping on a World, advance it by calling Frame, then read
 * isDone and time from the handle, with -1 standing for no answer. A LogCapture beside the world
 * shows what was reported, and inFlight shows whether anything was left behind. The packet and
 * interface tests need no world: they feed hand-built bytes, flags and addresses to plain
 * functions, mostly from tables in which a row is one case.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/app.h"
#include "platform/engine.h"
#include "platform/net/ping_client.h"
#include "platform/net/ping_packet.h"
#include "platform/net/reachability.h"

namespace {

using engine::Severity;
namespace icmp = engine::icmp;

// Frame length in seconds handed to World::Frame, so 60 calls make one second of frame time
// however fast the test really runs.
constexpr double kFrame = 1.0 / 60;

// Whether this process may open the socket a ping needs, of either kind.
bool IcmpSocketAllowed() {
  // One success of either type is enough, and the probe socket is closed before returning so that
  // the check leaves no descriptor open.
  for (const int type : {SOCK_DGRAM, SOCK_RAW}) {
    const int fd = socket(AF_INET, type, IPPROTO_ICMP);
    if (fd >= 0) {
      close(fd);
      return true;
    }
  }
  return false;
}

// Skips where the system grants no ICMP socket, since a failure there would tell nothing about the
// ping code.
TEST(PingTest, LoopbackAnswersEachPingWithTheRealSocket) {
  if (!IcmpSocketAllowed()) {
    GTEST_SKIP() << "neither an ICMP datagram socket (net.ipv4.ping_group_range) nor a raw "
                    "socket (CAP_NET_RAW) may be opened here";
  }
  engine::World world;
  engine::LogCapture log;
  // Two at once: on raw sockets each hears both answers and must keep only its own.
  std::vector<engine::Ping> pings = {engine::StartPing(world, "127.0.0.1"),
                                     engine::StartPing(world, "127.0.0.1")};
  // The sleep gives the kernel real time to deliver the answers, as Frame alone may return almost
  // at once. Sixty frames are one second of frame time, below the default cap of 2 s, so a ping
  // done in this loop was not ended by the cap.
  for (int frame = 0; frame < 60 && !(pings[0].isDone() && pings[1].isDone()); ++frame) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    world.Frame(kFrame);
  }
  for (const auto& p : pings) {
    ASSERT_TRUE(p.isDone());
    EXPECT_GE(p.time(), 0);
    EXPECT_LT(p.time(), 100);  // read once a frame, yet timed by when the answer came
  }
  EXPECT_EQ(world.pings().inFlight(), 0u);
  // The streamed message is evaluated only when the expectation fails, so lines()[0] is not read
  // while the log is empty.
  EXPECT_TRUE(log.lines().empty()) << log.lines()[0].message;
}

struct CapCase {
  const char* name;
  double timeScale;
  const char* capSetting;  // null keeps the default
  // The frame on which the ping must turn done, which is the cap divided by kFrame: 2 s gives 120,
  // and 0.5 s gives 30.
  int framesToCap;
  const char* logged;
};

class PingCapTest : public ::testing::TestWithParam<CapCase> {};

// Frames are run without sleeping, so the cap has to be counted from the time passed to Frame,
// before the time scale is applied. With a scale of 0 the ping must still end.
TEST_P(PingCapTest, AnUnansweredPingEndsAtItsCapOfRealTime) {
  const auto& c = GetParam();
  engine::World world;
  engine::LogCapture log;
  world.app().pingsUnanswered = true;
  if (c.capSetting != nullptr) {
    // Stops here if the setting is refused, because framesToCap would then belong to a different
    // cap.
    ASSERT_TRUE(world.settings().Set("ping_cap", c.capSetting));
  }
  world.SetTimeScale(c.timeScale);

  const engine::Ping ping = engine::StartPing(world, "127.0.0.1");
  // Starts at 1 to run one frame fewer than the cap needs: 119 for the default, about 1.98 s. The
  // single Frame further down is the one that reaches it, so ending a frame early or late fails.
  for (int frame = 1; frame < c.framesToCap; ++frame) world.Frame(kFrame);
  EXPECT_FALSE(ping.isDone());
  EXPECT_EQ(ping.time(), -1);

  world.Frame(kFrame);
  ASSERT_TRUE(ping.isDone());
  EXPECT_EQ(ping.time(), -1);  // no answer is never a fast one
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.Contains(Severity::Info, c.logged));
  EXPECT_EQ(world.pings().inFlight(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PingCapTest,
                         ::testing::Values(CapCase{"DefaultCap", 1, nullptr, 120,
                                                   "no answer from 127.0.0.1 within 2 s"},
                                           CapCase{"GameTimeStopped", 0, "0.5", 30,
                                                   "no answer from 127.0.0.1 within 0.5 s"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(PingTest, APingNobodyHoldsIsDroppedAndOneWhoseWorldGoesEnds) {
  engine::LogCapture log;
  // Declared outside the block, like the log, so that the handle outlives its world and anything
  // logged during teardown is still caught.
  engine::Ping kept;
  {
    engine::World world;
    world.app().pingsUnanswered = true;
    engine::StartPing(world, "127.0.0.1");  // the handle is dropped at once
    kept = engine::StartPing(world, "127.0.0.1");
    world.Frame(kFrame);
    // Two pings were started but only the held one still counts after a frame.
    EXPECT_EQ(world.pings().inFlight(), 1u);
    EXPECT_FALSE(kept.isDone());
  }
  EXPECT_TRUE(kept.isDone());
  EXPECT_EQ(kept.time(), -1);
  EXPECT_TRUE(log.lines().empty());

  // A default-constructed handle reads as finished without an answer, so code that polls until
  // done does not wait on it forever.
  const engine::Ping none;
  EXPECT_TRUE(none.isDone());
  EXPECT_EQ(none.time(), -1);
}

class MalformedAddressTest : public ::testing::TestWithParam<const char*> {};

// No frame is run, so the address has to be rejected inside StartPing itself.
TEST_P(MalformedAddressTest, IsDoneAtOnceWithNoAnswerAndOneErrorLine) {
  const std::string address = GetParam();
  engine::World world;
  engine::LogCapture log;
  const engine::Ping ping = engine::StartPing(world, address);
  EXPECT_TRUE(ping.isDone());
  EXPECT_EQ(ping.time(), -1);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].severity, Severity::Error);
  EXPECT_NE(log.lines()[0].message.find("not an IPv4 address"), std::string::npos);
  // For the case with a line break in the address, the message must not carry it through raw, or
  // one report would spread over two lines.
  EXPECT_EQ(log.lines()[0].message.find('\n'), std::string::npos);
  EXPECT_EQ(world.pings().inFlight(), 0u);
  // The setting and --ping-target refuse what a ping cannot use; empty means none there.
  if (!address.empty()) {
    EXPECT_TRUE(engine::Settings::Fault("ping_target", address).has_value()) << address;
  }
}

// Without a name generator the cases are known by their index, so a new one added at the end keeps
// the existing test names.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedAddressTest,
                         ::testing::Values("", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.-4",
                                           "01.2.3.4", "1..2.3", "1.2.3.4 ", " 1.2.3.4", "a.b.c.d",
                                           "1.2.3.4/8", "::1", "localhost", "1.2.3.4\n5",
                                           "1234.1.1.1"));

TEST(PingPacketTest, ParsesDottedDecimal) {
  // The parentheses around the braced value keep the macro from splitting it at its commas.
  EXPECT_EQ(icmp::ParseIpv4("127.0.0.1"), (icmp::Ipv4{127, 0, 0, 1}));
  EXPECT_EQ(icmp::ParseIpv4("0.0.0.0"), (icmp::Ipv4{0, 0, 0, 0}));
  EXPECT_EQ(icmp::ParseIpv4("255.255.255.255"), (icmp::Ipv4{255, 255, 255, 255}));
  EXPECT_EQ(icmp::ParseIpv4("10.200.3.40"), (icmp::Ipv4{10, 200, 3, 40}));
  EXPECT_FALSE(engine::Settings::Fault("ping_target", "10.200.3.40").has_value());
  EXPECT_FALSE(engine::Settings::Fault("ping_target", "").has_value());
}

TEST(PingPacketTest, RequestCarriesAValidChecksum) {
  // The example of RFC 1071.
  const std::vector<uint8_t> example = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
  // The 16-bit words add up to 0x2ddf0; folding the carry back in gives 0xddf2, whose complement
  // is 0x220d.
  EXPECT_EQ(icmp::Checksum(example), 0x220d);
  const std::vector<uint8_t> odd = {0x01, 0x02, 0x03};
  // An odd last byte counts as the high half of a word padded with zero: 0x0102 + 0x0300 = 0x0402,
  // complement 0xfbfd. The cast drops the upper bits that ~ sets on an int.
  EXPECT_EQ(icmp::Checksum(odd), static_cast<uint16_t>(~(0x0102 + 0x0300)));

  const std::vector<uint8_t> payload = {'a', 'b', 'c'};
  const auto request = icmp::EchoRequest(0x1234, 7, payload);
  // Eight header bytes and three of payload. The identifier and sequence are written high byte
  // first, as the bytes checked below show.
  ASSERT_EQ(request.size(), 11u);
  EXPECT_EQ(request[0], 8);  // echo request
  EXPECT_EQ(request[4], 0x12);
  EXPECT_EQ(request[5], 0x34);
  EXPECT_EQ(request[7], 7);
  EXPECT_EQ(icmp::Checksum(request), 0);  // a receiver sums it, checksum included, to zero
}

struct ReplyCase {
  const char* name;
  size_t at;  // byte of the reply to change, or past the end to leave it whole
  uint8_t value;
  bool truncate;
  // The identifier the matcher is told to expect, which may differ from the one in the request.
  uint16_t identifier;
  bool matches;
};

class EchoReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// The reply is a copy of the request with its type changed and its checksum left as it was, so
// TheReply also requires that matching does not depend on a correct checksum.
TEST_P(EchoReplyTest, OnlyTheAnswerToThisRequestCounts) {
  const auto& c = GetParam();
  const std::vector<uint8_t> payload = {'C', 'u', 'r', 'b', 1, 2, 3, 4};
  const auto request = icmp::EchoRequest(0x1234, 0x0102, payload);
  auto reply = request;
  reply[0] = 0;  // echo reply
  // The reply has 16 bytes, so an index of 99 changes nothing. Index 12 is the fifth payload byte,
  // and index 5 the low byte of the identifier, where 0x99 turns 0x1234 into 0x1299.
  if (c.at < reply.size()) reply[c.at] = c.value;
  if (c.truncate) reply.pop_back();
  EXPECT_EQ(icmp::IsEchoReply(reply, request, c.identifier), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EchoReplyTest,
    ::testing::Values(ReplyCase{"TheReply", 99, 0, false, 0x1234, true},
                      // A datagram socket's kernel answers under its own identifier.
                      ReplyCase{"KernelIdentifier", 5, 0x99, false, 0x1299, true},
                      ReplyCase{"OwnRequestSeenOnRawSocket", 0, 8, false, 0x1234, false},
                      ReplyCase{"Unreachable", 0, 3, false, 0x1234, false},
                      ReplyCase{"OtherCode", 1, 1, false, 0x1234, false},
                      ReplyCase{"OtherIdentifier", 5, 0x35, false, 0x1234, false},
                      ReplyCase{"OtherSequence", 7, 0x03, false, 0x1234, false},
                      ReplyCase{"OtherPayload", 12, 9, false, 0x1234, false},
                      ReplyCase{"Truncated", 99, 0, true, 0x1234, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PingPacketTest, RawSocketPacketsGiveTheirIcmpPart) {
  const std::vector<uint8_t> message = {0, 0, 0xaa, 0xbb, 0x12, 0x34, 0, 1};
  // The real header size is given apart from the length claimed in the first byte, so the two can
  // be made to disagree.
  auto packet = [&](uint8_t versionAndLength, uint8_t protocol, size_t headerBytes) {
    std::vector<uint8_t> out(headerBytes, 0);
    out[0] = versionAndLength;
    out[9] = protocol;
    out.insert(out.end(), message.begin(), message.end());
    return out;
  };
  auto icmpOf = [](const std::vector<uint8_t>& p) {
    const auto part = icmp::IcmpOfIpPacket(p);
    return std::vector<uint8_t>(part.begin(), part.end());
  };
  // The high half of the first byte is the IP version and the low half the header length in 4-byte
  // words: 0x45 means 20 bytes, 0x46 means 24, 0x44 only 16, and 0x4f claims 60 in a packet of 28.
  EXPECT_EQ(icmpOf(packet(0x45, 1, 20)), message);
  EXPECT_EQ(icmpOf(packet(0x46, 1, 24)), message);   // with IP options
  EXPECT_TRUE(icmpOf(packet(0x45, 6, 20)).empty());  // TCP
  EXPECT_TRUE(icmpOf(packet(0x65, 1, 20)).empty());  // not IPv4
  EXPECT_TRUE(icmpOf(packet(0x44, 1, 20)).empty());  // a header shorter than there can be
  EXPECT_TRUE(icmpOf(packet(0x4f, 1, 20)).empty());  // a header longer than the packet
  EXPECT_TRUE(icmpOf(std::vector<uint8_t>(12, 0x45)).empty());
}

TEST(ReachabilityTest, TheOverrideIsTheAnswer) {
  engine::World world;
  engine::LogCapture log;
  world.app().reachableOverride = false;
  EXPECT_FALSE(engine::NetworkReachable(world));
  world.app().reachableOverride = true;
  EXPECT_TRUE(engine::NetworkReachable(world));
  // This machine's own answer is whatever it is; asking costs nothing and says it again.
  world.app().reachableOverride.reset();
  // The result depends on the machine, so only its agreement with a second call can be checked.
  const bool real = engine::NetworkReachable(world);
  EXPECT_EQ(engine::NetworkReachable(world), real);
  EXPECT_TRUE(log.lines().empty());
}

struct InterfaceCase {
  const char* name;
  unsigned flags;
  int family;  // AF_UNSPEC for no address
  const char* address;
  bool usable;
};

class UsableInterfaceTest : public ::testing::TestWithParam<InterfaceCase> {};

TEST_P(UsableInterfaceTest, NeedsUpRunningNotLoopbackAndAnAddressBeyondTheLink) {
  const auto& c = GetParam();
  // Large and aligned enough for either address family, and zeroed so that fields not set below
  // have a known value.
  sockaddr_storage storage{};
  if (c.family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage);
    a->sin_family = AF_INET;
    // inet_pton returns 1 only for well-formed text, so a typo in the table stops the case instead
    // of passing as an unusable address.
    ASSERT_EQ(inet_pton(AF_INET, c.address, &a->sin_addr), 1);
  } else if (c.family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
    a->sin6_family = AF_INET6;
    ASSERT_EQ(inet_pton(AF_INET6, c.address, &a->sin6_addr), 1);
  } else if (c.family == AF_PACKET) {
    storage.ss_family = AF_PACKET;
  }
  // An interface without an address is passed as a null pointer, which UsableInterface must accept
  // and turn down.
  const auto* address =
      c.family == AF_UNSPEC ? nullptr : reinterpret_cast<const sockaddr*>(&storage);
  EXPECT_EQ(engine::UsableInterface(c.flags, address), c.usable);
}

// Both flags are required: the Down and NoCarrier rows each leave one out of an otherwise usable
// interface and expect false.
constexpr unsigned kUp = IFF_UP | IFF_RUNNING;

INSTANTIATE_TEST_SUITE_P(
    Cases, UsableInterfaceTest,
    ::testing::Values(InterfaceCase{"Ipv4", kUp, AF_INET, "192.168.1.20", true},
                      InterfaceCase{"Ipv6", kUp, AF_INET6, "2001:db8::5", true},
                      InterfaceCase{"Loopback", kUp | IFF_LOOPBACK, AF_INET, "127.0.0.1", false},
                      InterfaceCase{"Down", IFF_RUNNING, AF_INET, "192.168.1.20", false},
                      InterfaceCase{"NoCarrier", IFF_UP, AF_INET, "192.168.1.20", false},
                      InterfaceCase{"NoAddress", kUp, AF_UNSPEC, "", false},
                      InterfaceCase{"LinkLayerOnly", kUp, AF_PACKET, "", false},
                      InterfaceCase{"Ipv4LinkLocal", kUp, AF_INET, "169.254.3.4", false},
                      InterfaceCase{"Ipv6LinkLocal", kUp, AF_INET6, "fe80::1", false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
