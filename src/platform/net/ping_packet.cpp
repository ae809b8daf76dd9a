/*
 * Builds ICMP echo requests and recognises their replies, purely on byte buffers. A raw socket's
 * packet first loses its IP header, then the ICMP message is matched against the stored request.
 * Two-byte header fields are read and written high byte first, whatever the host's byte order.
 */
#include "platform/net/ping_packet.h"

#include <algorithm>

namespace engine::icmp {
namespace {

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kEchoRequest = 8;
constexpr size_t kHeader = 8;
constexpr uint8_t kProtocolIcmp = 1;

uint16_t Read16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void Write16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<uint8_t>(value & 0xff);
}

}  // namespace

std::optional<Ipv4> ParseIpv4(std::string_view text) {
  Ipv4 out{};
  size_t at = 0;
  for (size_t part = 0; part < out.size(); ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    const size_t start = at;
    unsigned value = 0;
    while (at < text.size() && at - start < 3 && text[at] >= '0' && text[at] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
      ++at;
    }
    const size_t digits = at - start;
    // The digit loop stops after three, so value peaks at 999 and cannot overflow. "0" passes,
    // while "01", "256" and an empty part fail; "1234" fails at the next dot or the end check.
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    out[part] = static_cast<uint8_t>(value);
  }
  if (at != text.size()) return std::nullopt;
  return out;
}

uint16_t Checksum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) sum += Read16(bytes, i);
  // An odd last byte counts as the high half of a word padded with zero.
  if (bytes.size() % 2 == 1) sum += static_cast<uint32_t>(bytes.back()) << 8;
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<uint16_t>(~sum & 0xffff);
}

std::vector<uint8_t> EchoRequest(uint16_t identifier, uint16_t sequence,
                                 std::span<const uint8_t> payload) {
  std::vector<uint8_t> out(kHeader + payload.size(), 0);
  out[0] = kEchoRequest;
  Write16(out, 4, identifier);
  Write16(out, 6, sequence);
  std::copy(payload.begin(), payload.end(), out.begin() + kHeader);
  // Computed last, while bytes 2 and 3 are still zero, since the sum covers the whole message
  // including its own field.
  Write16(out, 2, Checksum(out));
  return out;
}

std::span<const uint8_t> IcmpOfIpPacket(std::span<const uint8_t> packet) {
  constexpr size_t kMinIpHeader = 20;
  if (packet.size() < kMinIpHeader || packet[0] >> 4 != 4) return {};
  // The low nibble counts 32-bit words: 0x45 gives 5 * 4 = 20 bytes, and IP options push the ICMP
  // message further in.
  const size_t headerLength = static_cast<size_t>(packet[0] & 0x0f) * 4;
  if (headerLength < kMinIpHeader || headerLength > packet.size()) return {};
  if (packet[9] != kProtocolIcmp) return {};
  return packet.subspan(headerLength);
}

bool IsEchoReply(std::span<const uint8_t> message, std::span<const uint8_t> request,
                 uint16_t identifier) {
  // The sizes are tested first so that the reads and std::equal below stay inside both buffers.
  if (message.size() != request.size() || message.size() < kHeader) return false;
  if (message[0] != kEchoReply || message[1] != 0) return false;
  if (Read16(message, 4) != identifier || Read16(message, 6) != Read16(request, 6)) return false;
  return std::equal(message.begin() + kHeader, message.end(), request.begin() + kHeader);
}

}  // namespace engine::icmp
