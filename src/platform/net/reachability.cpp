/*
 * Decides from the local interface list alone whether the device has a network, sending nothing.
 * NetworkReachable walks the list that getifaddrs allocates and asks UsableInterface about each
 * entry until one qualifies; an override held by the world's app skips all of that.
 */
#include "platform/net/reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/app.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace engine {

bool UsableInterface(unsigned flags, const sockaddr* address) {
  if ((flags & IFF_LOOPBACK) != 0 || (flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0) {
    return false;
  }
  // getifaddrs reports an interface without an address as a null ifa_addr.
  if (address == nullptr) return false;
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    // sin_addr is in network byte order, so b[0] is the first octet on any host.
    const auto* b = reinterpret_cast<const uint8_t*>(&v4->sin_addr);
    const bool linkLocal = b[0] == 169 && b[1] == 254;
    const bool unset = b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0;
    return !linkLocal && !unset;
  }
  if (address->sa_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    return !IN6_IS_ADDR_LINKLOCAL(&a) && !IN6_IS_ADDR_UNSPECIFIED(&a) && !IN6_IS_ADDR_LOOPBACK(&a);
  }
  return false;
}

bool NetworkReachable(World& world) {
  if (world.app().reachableOverride) return *world.app().reachableOverride;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    Log::Error("Network",
               std::string("cannot list the network interfaces: ") + std::strerror(errno));
    return false;
  }
  bool usable = false;
  for (const ifaddrs* i = list; i != nullptr && !usable; i = i->ifa_next) {
    usable = UsableInterface(i->ifa_flags, i->ifa_addr);
  }
  // The walk may end early, but the list is released whole, from its head.
  freeifaddrs(list);
  return usable;
}

}  // namespace engine
