/*
 * Implements the non-blocking TCP client. Every wait goes through PollFor, which polls the socket
 * beside an optional cancel event and turns the time-out into a deadline on the monotonic clock.
 * The descriptor sits in an atomic that Recv, WaitReadable, Available and SendAll read once,
 * without the lock. Adopt swaps it under fdMu_ and shuts down and closes the old descriptor, so
 * Close, move assignment and Connect all pass through it. ResolveIPv4 stands apart from the class.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace kw::platform {

// The monotonic clock ignores wall-clock changes, so deadlines built from it hold; e.g. tv_sec 5
// and tv_nsec 2500000 give 5002.
int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

namespace {

// Clamped at 0, so a passed deadline makes poll return at once. The result never exceeds the int
// time-out the deadline was built from, so the cast cannot overflow.
int Remaining(int64_t deadline) {
  return static_cast<int>(std::max<int64_t>(deadline - MonotonicMs(), 0));
}

enum class Polled { Ready, TimedOut, Cancelled, Error };

// Waits for events on fd or for the cancel event, retrying on EINTR with the time that
// is left; timeoutMs < 0 waits without a time-out. A signalled cancel event wins over a
// ready socket.
Polled PollFor(int fd, short events, int timeoutMs, const WakeEvent* cancel, short& revents) {
  // The deadline is fixed once, so an EINTR retry waits only for what is left instead of the full
  // time-out. With a negative timeoutMs the deadline is unused.
  const int64_t deadline = MonotonicMs() + std::max(timeoutMs, 0);
  for (;;) {
    // Without a cancel event only the first entry is passed to poll.
    pollfd p[2] = {{fd, events, 0}, {cancel ? cancel->Fd() : -1, POLLIN, 0}};
    const int rc = ::poll(p, cancel ? 2 : 1, timeoutMs < 0 ? -1 : Remaining(deadline));
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return Polled::Error;
    // The cancel entry is checked before the socket's, so a cancel wins even when both are ready.
    if (p[1].revents != 0) return Polled::Cancelled;
    revents = p[0].revents;
    return rc == 0 ? Polled::TimedOut : Polled::Ready;
  }
}

}  // namespace

TcpSocket::~TcpSocket() {
  Close();
}

// Locking other's mutex keeps a concurrent Shutdown on other from acting on the descriptor while
// it is taken.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept {
  std::lock_guard lock(other.fdMu_);
  fd_ = other.fd_.exchange(-1);
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    int fd = -1;
    {
      std::lock_guard lock(other.fdMu_);
      fd = other.fd_.exchange(-1);
    }
    // Other's lock is released before Adopt takes this object's lock, so the two mutexes are never
    // held together.
    Adopt(fd);
  }
  return *this;
}

// The swap and the close happen under fdMu_, so Shutdown never reaches a closed descriptor.
// Shutting down before closing ends both directions for any thread still polling it.
void TcpSocket::Adopt(int fd) {
  std::lock_guard lock(fdMu_);
  const int old = fd_.exchange(fd);
  if (old < 0) return;
  ::shutdown(old, SHUT_RDWR);
  ::close(old);
}

ConnectResult TcpSocket::Connect(const std::string& ipv4, uint16_t port, int timeoutMs,
                                 const WakeEvent* cancel) {
  // Any earlier connection is dropped, and a cancel already signalled returns before a socket is
  // made.
  Close();
  if (cancel && cancel->Signalled()) return ConnectResult::Cancelled;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // inet_pton returns 1 only for a valid dotted address; port 0 also counts as a bad address.
  if (port == 0 || ::inet_pton(AF_INET, ipv4.c_str(), &addr.sin_addr) != 1)
    return ConnectResult::BadAddress;

  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return ConnectResult::Failed;
  // The new descriptor is adopted before connecting, so every later failure path only needs Close.
  Adopt(fd);
  // A device protocol writes a packet in pieces and waits for the answer: with Nagle's
  // rule each later piece would wait for the peer to acknowledge the first, which it may
  // delay by some 40 ms while it cannot answer before it has the whole packet.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
    return ConnectResult::Connected;
  if (errno == ECONNREFUSED) {
    Close();
    return ConnectResult::Refused;
  }
  if (errno != EINPROGRESS) {
    Close();
    return ConnectResult::Failed;
  }
  short revents = 0;
  // A zero or negative time-out becomes 1 ms; passed on as negative, it would make PollFor wait
  // without limit.
  const Polled polled = PollFor(fd, POLLOUT, std::max(timeoutMs, 1), cancel, revents);
  if (polled == Polled::TimedOut || polled == Polled::Cancelled) {
    Close();
    return polled == Polled::TimedOut ? ConnectResult::TimedOut : ConnectResult::Cancelled;
  }
  int err = 0;
  socklen_t len = sizeof err;
  // Once the socket is writable, SO_ERROR holds the connect outcome. If poll or getsockopt failed,
  // errno stands in as the error.
  if (polled == Polled::Error || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
    err = errno;
  if (err == 0) return ConnectResult::Connected;
  Close();
  return err == ECONNREFUSED ? ConnectResult::Refused : ConnectResult::Failed;
}

RecvResult TcpSocket::Recv(std::span<uint8_t> dst) {
  const int fd = fd_;
  if (fd < 0) return {RecvResult::Error, 0, EBADF};
  for (;;) {
    const ssize_t n = ::recv(fd, dst.data(), dst.size(), 0);
    if (n > 0) return {RecvResult::Data, static_cast<std::size_t>(n), 0};
    // recv returns 0 for an empty span without the peer closing, so that case is reported as
    // WouldBlock, not PeerClosed.
    if (n == 0) return {dst.empty() ? RecvResult::WouldBlock : RecvResult::PeerClosed, 0, 0};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {RecvResult::WouldBlock, 0, 0};
    return {RecvResult::Error, 0, errno};
  }
}

WaitResult TcpSocket::WaitReadable(int timeoutMs, const WakeEvent* cancel) {
  const int fd = fd_;
  if (fd < 0) return WaitResult::Error;
  short revents = 0;
  switch (PollFor(fd, POLLIN, timeoutMs, cancel, revents)) {
    case Polled::Error:
      return WaitResult::Error;
    case Polled::TimedOut:
      return WaitResult::TimedOut;
    case Polled::Cancelled:
      return WaitResult::Cancelled;
    case Polled::Ready:
      break;
  }
  // POLLHUP/POLLERR count as ready: the following Recv reports what happened.
  return (revents & POLLNVAL) ? WaitResult::Error : WaitResult::Ready;
}

std::size_t TcpSocket::Available() const {
  int n = 0;
  const int fd = fd_;
  // Any failure, including a negative count, yields 0.
  if (fd < 0 || ::ioctl(fd, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n);
}

bool TcpSocket::SendAll(std::span<const uint8_t> src, int timeoutMs, std::size_t pieceSize,
                        const WakeEvent* cancel) {
  const int fd = fd_;
  // An empty src also returns false.
  if (fd < 0 || src.empty() || pieceSize == 0 || (cancel && cancel->Signalled())) return false;
  const int64_t deadline = MonotonicMs() + std::max(timeoutMs, 0);
  std::size_t sent = 0;
  while (sent < src.size()) {
    // E.g. 10 bytes with pieceSize 4 go as 4, 4 and 2. After a partial send, the next piece starts
    // where that one stopped.
    const std::size_t piece = std::min(pieceSize, src.size() - sent);
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of SIGPIPE.
    const ssize_t n = ::send(fd, src.data() + sent, piece, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte send falls through to the wait, like EAGAIN.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const int left = Remaining(deadline);
    short revents = 0;
    // One deadline covers the whole send.
    if (left == 0 || PollFor(fd, POLLOUT, left, cancel, revents) != Polled::Ready) return false;
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
  }
  return true;
}

bool TcpSocket::ReadExact(std::span<uint8_t> dst, int timeoutMs, const WakeEvent* cancel) {
  if (fd_ < 0 || dst.empty()) return false;
  // The deadline is taken after the first wait, so with timeoutMs 500 and the first byte at 400
  // ms, the rest must arrive by about 900 ms.
  if (WaitReadable(timeoutMs, cancel) != WaitResult::Ready) return false;
  const int64_t deadline = MonotonicMs() + std::max(timeoutMs, 0);
  std::size_t got = 0;
  while (got < dst.size()) {
    const RecvResult r = Recv(dst.subspan(got));
    if (r.kind == RecvResult::Data) {
      got += r.bytes;
      continue;
    }
    // PeerClosed or Error fails the read; the bytes already read stay in dst.
    if (r.kind != RecvResult::WouldBlock) return false;
    const int left = Remaining(deadline);
    if (left == 0 || WaitReadable(left, cancel) != WaitResult::Ready) return false;
  }
  return true;
}

// Leaves fd_ unchanged; the descriptor stays open until Close.
void TcpSocket::Shutdown() {
  std::lock_guard lock(fdMu_);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TcpSocket::Close() {
  Adopt(-1);
}

std::optional<std::string> ResolveIPv4(const std::string& host) {
  if (host.empty()) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // A nonzero return or an empty list means no address.
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return std::nullopt;
  std::optional<std::string> out;
  // The first AF_INET entry that inet_ntop can format wins.
  for (addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) {
      out = text;
      break;
    }
  }
  ::freeaddrinfo(list);
  return out;
}

}  // namespace kw::platform
