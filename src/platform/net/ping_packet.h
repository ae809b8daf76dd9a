#pragma once
// ICMP echo packets over IPv4, as bytes: the request a ping sends and the test a packet must
// pass to count as its answer. No sockets here.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace engine::icmp {

using Ipv4 = std::array<uint8_t, 4>;

// "A.B.C.D": four decimal numbers 0 to 255, no signs, spaces or leading zeros (which some
// parsers read as octal), nothing else.
std::optional<Ipv4> ParseIpv4(std::string_view text);

// The Internet checksum (RFC 1071) of `bytes`.
uint16_t Checksum(std::span<const uint8_t> bytes);

// An echo request (type 8) with its checksum filled in.
std::vector<uint8_t> EchoRequest(uint16_t identifier, uint16_t sequence,
                                 std::span<const uint8_t> payload);

// The ICMP message inside an IPv4 packet as a raw socket reads it; empty unless the packet is
// a whole IPv4 packet carrying ICMP.
std::span<const uint8_t> IcmpOfIpPacket(std::span<const uint8_t> packet);

// Whether `message` is the echo reply to `request`: type 0, the same sequence number and
// payload, and `identifier` (a datagram socket's kernel puts its own in place of ours).
bool IsEchoReply(std::span<const uint8_t> message, std::span<const uint8_t> request,
                 uint16_t identifier);

}  // namespace engine::icmp
