#pragma once
// Whether the device has a network to talk to, from its interfaces.
#include <sys/socket.h>

namespace engine {

// Whether an interface with these flags (IFF_*) and this address gives a usable network: not
// loopback, up and running, with an IPv4 or IPv6 address that reaches beyond its own link
// (a link-local address alone comes up on any cable, with no network behind it).
bool UsableInterface(unsigned flags, const sockaddr* address);

}  // namespace engine
