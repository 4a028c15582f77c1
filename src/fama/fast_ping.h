#pragma once
// Reachability check: can a TCP connection to host:port be opened within timeoutMs?
#include <string>

namespace kw::fama {

// Resolves host (name or dotted IPv4 address), connects and closes again. False for an
// unresolvable host, port 0 (the port is taken as 16 bits), a refused connect (reported
// at once) or no connection within timeoutMs (negative counts as 0).
bool FastPing(const std::string& host, int port, int timeoutMs);

}  // namespace kw::fama
