/*
 * Resolves gethostname() through getaddrinfo limited to IPv4 and returns each distinct address in
 * dotted form, or an empty list when either call fails.
 */
#include "platform/host_addresses.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace kw::platform {

std::vector<std::string> HostNameIPv4Addresses() {
  std::array<char, 256> name{};
  // Passing one byte less keeps the zeroed last byte as a terminator even if a long name is cut
  // short.
  if (gethostname(name.data(), name.size() - 1) != 0) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Fixing the socket type avoids one entry per socket type for the same address.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name.data(), nullptr, &hints, &list) != 0) return {};
  std::vector<std::string> out;
  for (const addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_family != AF_INET || !a->ai_addr) continue;
    std::array<char, INET_ADDRSTRLEN> text{};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (!inet_ntop(AF_INET, &in->sin_addr, text.data(), text.size())) continue;
    std::string dotted(text.data());
    if (std::find(out.begin(), out.end(), dotted) == out.end()) out.push_back(std::move(dotted));
  }
  freeaddrinfo(list);
  return out;
}

}  // namespace kw::platform
