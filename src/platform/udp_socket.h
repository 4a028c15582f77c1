#pragma once
// An IPv4 UDP socket with the multicast options the LAN search and talk need: address
// reuse, binding to a local address and port, group membership on any interface, the
// multicast time-to-live and loopback, sending one datagram to a host and port, and
// receiving one datagram with a time-out (and an optional cancel event), so that a
// receive thread can stop.
//
// Every call that can fail returns 0 on success or the errno value of the failing system
// call (EINVAL for an address text that is not a dotted IPv4 address).
//
// Ownership: the object owns the descriptor (move-only, closed on destruction, which
// also ends its group memberships). Threads: one receiving thread and one sending thread
// may use the socket at the same time; Open, the options and Close belong to its owner.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/wake_event.h"

namespace kw::platform {

// Outcome of one receive: a datagram of `bytes` bytes from fromIp:fromPort, nothing
// within the time-out, the cancel event, or an error (`error` holds errno; EMSGSIZE
// for a datagram longer than the buffer, which is dropped).
struct UdpReceived {
  enum Kind { Data, TimedOut, Cancelled, Error } kind = Error;
  std::size_t bytes = 0;
  int error = 0;
  std::string fromIp;
  uint16_t fromPort = 0;
};

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&& other) noexcept;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Creates the datagram socket (close-on-exec); closes an open one first.
  int Open();
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  int SetReuseAddress(bool on);
  // Binds to localIp:port; localIp is a dotted address ("0.0.0.0" for any).
  int Bind(const std::string& localIp, uint16_t port);
  // Joins or leaves the group on any interface.
  int JoinGroup(const std::string& groupIp);
  int LeaveGroup(const std::string& groupIp);
  int SetMulticastTtl(unsigned ttl);
  int SetMulticastLoop(bool on);

  // Sends data as one datagram to host:port (a dotted address; no name is looked up).
  // Returns the bytes sent, or -1 with error set (EINVAL for another text).
  long SendTo(std::span<const uint8_t> data, const std::string& host, uint16_t port, int& error);

  // Waits up to timeoutMs (negative: no time-out) for one datagram and receives it into
  // dst. A signalled cancel event wins over a waiting datagram.
  UdpReceived Receive(std::span<uint8_t> dst, int timeoutMs, const WakeEvent* cancel = nullptr);

 private:
  int fd_ = -1;
};

// The address a dotted IPv4 text stands for, in network byte order as a 32-bit value
// read in host order from its four bytes (127.0.0.1 is bytes 127, 0, 0, 1); 0xFFFFFFFF
// for a text that is not an address.
uint32_t ParseIPv4Key(const std::string& text);

}  // namespace kw::platform
