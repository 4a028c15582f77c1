/*
 * Wraps one IPv4 datagram descriptor. Each setter passes the raw bind or setsockopt return through
 * Result, which turns it into 0 or errno. Address texts are parsed only by inet_pton through
 * DottedAddress, so no name is ever looked up. Receive first polls the socket, plus an optional
 * WakeEvent descriptor, until a deadline taken from MonotonicMs, then reads one datagram without
 * blocking. SendTo and Receive retry on EINTR and report EBADF themselves when no descriptor is
 * open; the setters hand -1 straight to the system call.
 */
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "platform/tcp_socket.h"

namespace kw::platform {

namespace {

// Accepts only the dotted form inet_pton takes for AF_INET; any other text gives nullopt, which
// callers turn into EINVAL.
std::optional<in_addr> DottedAddress(const std::string& text) {
  in_addr a{};
  if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
  return a;
}

// Must run straight after the system call, before anything else can overwrite errno.
int Result(int rc) {
  return rc == 0 ? 0 : errno;
}

}  // namespace

uint32_t ParseIPv4Key(const std::string& text) {
  return static_cast<uint32_t>(::inet_addr(text.c_str()));
}

UdpSocket::~UdpSocket() {
  Close();
}

// Leaving -1 in other means its destructor closes nothing.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  // Without this check a self-move would close the descriptor it is about to keep.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int UdpSocket::Open() {
  // Closing first keeps a repeated Open from leaking the earlier descriptor.
  Close();
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return errno;
  fd_ = fd;
  return 0;
}

void UdpSocket::Close() {
  // Close on a closed socket does nothing, so the destructor may follow an explicit Close.
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

int UdpSocket::SetReuseAddress(bool on) {
  const int v = on ? 1 : 0;
  return Result(::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &v, sizeof v));
}

int UdpSocket::Bind(const std::string& localIp, uint16_t port) {
  const auto a = DottedAddress(localIp);
  // A bad address is refused before the socket is touched.
  if (!a) return EINVAL;
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  sin.sin_addr = *a;
  return Result(::bind(fd_, reinterpret_cast<const sockaddr*>(&sin), sizeof sin));
}

namespace {

// JoinGroup and LeaveGroup both use this; option picks add or drop, and INADDR_ANY lets the kernel
// choose the interface.
int Membership(int fd, int option, const std::string& groupIp) {
  const auto g = DottedAddress(groupIp);
  if (!g) return EINVAL;
  ip_mreq m{};
  m.imr_multiaddr = *g;
  m.imr_interface.s_addr = htonl(INADDR_ANY);
  return Result(::setsockopt(fd, IPPROTO_IP, option, &m, sizeof m));
}

}  // namespace

int UdpSocket::JoinGroup(const std::string& groupIp) {
  return Membership(fd_, IP_ADD_MEMBERSHIP, groupIp);
}

int UdpSocket::LeaveGroup(const std::string& groupIp) {
  return Membership(fd_, IP_DROP_MEMBERSHIP, groupIp);
}

int UdpSocket::SetMulticastTtl(unsigned ttl) {
  // The option is one byte, so ttl is clamped rather than wrapped: 300 becomes 255, not 44.
  const unsigned char v = static_cast<unsigned char>(std::min(ttl, 255u));
  return Result(::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_TTL, &v, sizeof v));
}

int UdpSocket::SetMulticastLoop(bool on) {
  const unsigned char v = on ? 1 : 0;
  return Result(::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &v, sizeof v));
}

long UdpSocket::SendTo(std::span<const uint8_t> data, const std::string& host, uint16_t port,
                       int& error) {
  // Resetting error first means every nonnegative return pairs with 0.
  error = 0;
  if (fd_ < 0) {
    error = EBADF;
    return -1;
  }
  const auto a = DottedAddress(host);
  if (!a) {
    error = EINVAL;
    return -1;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr = *a;
  for (;;) {
    // MSG_NOSIGNAL keeps a failing send from raising SIGPIPE.
    const ssize_t n = ::sendto(fd_, data.data(), data.size(), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    return static_cast<long>(n);
  }
}

UdpReceived UdpSocket::Receive(std::span<uint8_t> dst, int timeoutMs, const WakeEvent* cancel) {
  UdpReceived out;
  if (fd_ < 0) {
    out.error = EBADF;
    return out;
  }
  // The deadline is fixed once, so a poll restarted after EINTR waits only what is left: 500 ms
  // with a signal at 200 ms leaves about 300. A negative timeoutMs never uses it.
  const int64_t deadline = MonotonicMs() + std::max(timeoutMs, 0);
  for (;;) {
    // Without a cancel event poll is given one entry, so p[1].revents keeps its 0.
    pollfd p[2] = {{fd_, POLLIN, 0}, {cancel ? cancel->Fd() : -1, POLLIN, 0}};
    const int wait =
        timeoutMs < 0 ? -1 : static_cast<int>(std::max<int64_t>(deadline - MonotonicMs(), 0));
    const int rc = ::poll(p, cancel ? 2 : 1, wait);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) {
      out.error = errno;
      return out;
    }
    // Tested before rc == 0 and before reading, so a signalled cancel wins even over a waiting
    // datagram.
    if (p[1].revents != 0) {
      out.kind = UdpReceived::Cancelled;
      return out;
    }
    if (rc == 0) {
      out.kind = UdpReceived::TimedOut;
      return out;
    }
    break;
  }
  sockaddr_in from{};
  socklen_t fromLen = sizeof from;
  ssize_t n;
  do {
    // MSG_TRUNC gives the datagram's real length, so a cut datagram is noticed.
    n = ::recvfrom(fd_, dst.data(), dst.size(), MSG_TRUNC | MSG_DONTWAIT,
                   reinterpret_cast<sockaddr*>(&from), &fromLen);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      out.kind = UdpReceived::TimedOut;
      return out;
    }
    out.error = errno;
    return out;
  }
  // With MSG_TRUNC n is the full length: a 1500-byte datagram read into 1024 bytes gives n 1500.
  // It is already consumed, so it is lost and reported as EMSGSIZE.
  if (static_cast<std::size_t>(n) > dst.size()) {
    out.error = EMSGSIZE;
    return out;
  }
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
  out.kind = UdpReceived::Data;
  out.bytes = static_cast<std::size_t>(n);
  out.fromIp = text;
  out.fromPort = ntohs(from.sin_port);
  return out;
}

}  // namespace kw::platform
