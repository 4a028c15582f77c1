#pragma once
// The IPv4 addresses of this machine as its host name resolves: what a client tells a
// server about where it runs.
#include <string>
#include <vector>

namespace kw::platform {

// The IPv4 addresses the resolver gives for gethostname(), dotted, each once, in the
// resolver's order; empty when the name does not resolve to any.
std::vector<std::string> HostNameIPv4Addresses();

}  // namespace kw::platform
