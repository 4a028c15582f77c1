/*
 * Tests reachability by resolving the host and opening a TCP connection that is then discarded.
 */
#include "fama/fast_ping.h"

#include <algorithm>
#include <cstdint>

#include "platform/tcp_socket.h"

namespace kw::fama {

bool FastPing(const std::string& host, int port, int timeoutMs) {
  // A port such as 65536 becomes 0 here and is rejected below.
  const auto port16 = static_cast<uint16_t>(port);
  const auto address = platform::ResolveIPv4(host);
  if (!address || port16 == 0) return false;
  platform::TcpSocket socket;
  return socket.Connect(*address, port16, std::max(timeoutMs, 0)) ==
         platform::ConnectResult::Connected;
}

}  // namespace kw::fama
