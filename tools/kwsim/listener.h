#pragma once
// A listening TCP socket of the simulated devices.
#include <cstdint>
#include <string>

namespace kw::sim {

// Listens on address:port (port 0: a free one) with SO_REUSEADDR; the socket, with the
// port it got in *bound, or -1 with *error set.
int OpenListener(const std::string& address, uint16_t port, uint16_t* bound, std::string* error);

}  // namespace kw::sim
