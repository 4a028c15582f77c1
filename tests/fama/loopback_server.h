#pragma once
// A tiny TCP server on 127.0.0.1 with an ephemeral port, for the connection tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <thread>
#include <vector>

#include "platform/tcp_socket.h"
#include "support/wait_util.h"

namespace kw::fama::test {

// Owns one socket descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~Fd() { Reset(); }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

inline Fd BoundSocket(sockaddr_in& addr) {
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return Fd();
  socklen_t len = sizeof addr;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len);
  return fd;
}

class LoopbackServer {
 public:
  explicit LoopbackServer(int backlog = 8) : listener_(BoundSocket(addr_)) {
    ::listen(listener_.get(), backlog);
  }
  uint16_t Port() const { return ntohs(addr_.sin_port); }

  // The next client, or an empty Fd when none connects within timeoutMs.
  Fd Accept(int timeoutMs = 3000) {
    pollfd p{listener_.get(), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return Fd();
    Fd client(::accept(listener_.get(), nullptr, nullptr));
    int one = 1;
    ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return client;
  }

 private:
  sockaddr_in addr_{};
  Fd listener_;
};

// A listener with backlog 0 whose queue is filled: further handshakes are dropped, so
// a connect to it neither completes nor fails until its time-out.
struct FullListener {
  LoopbackServer server{0};
  std::vector<platform::TcpSocket> fillers;

  // Connects until a connect no longer completes; false when it never happened.
  bool Fill() {
    for (int i = 0; i < 16; ++i) {
      platform::TcpSocket s;
      if (s.Connect("127.0.0.1", server.Port(), 200) != platform::ConnectResult::Connected)
        return true;
      fillers.push_back(std::move(s));
    }
    return false;
  }
};

// What a scripted peer does with the one client it accepts, after reading its first
// bytes (the login): answer with bytes that are not a device's, close, or stay silent.
enum class PeerScript { Garbage, Close, Silent };

// A peer that is not a device, serving one client on its own thread. The garbage and
// silent peers read on until the client closes (or the object goes), so only the
// client's time-out ends its wait for a silent one.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(PeerScript script)
      : thread_([this, script] {
          Fd client = server_.Accept(5000);
          if (client.get() < 0) return;
          if (script == PeerScript::Garbage) {
            char request[64];
            ::recv(client.get(), request, sizeof request, 0);
            constexpr char kAnswer[] = "HTTP/1.0 400 Bad Request\r\n\r\n";
            ::send(client.get(), kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
            // Closing with the rest of the login unread would reset the connection and
            // could drop the answer before the client reads it: end the sending side and
            // read on until the client closes.
            ::shutdown(client.get(), SHUT_WR);
          }
          if (script == PeerScript::Close) return;
          char drain[2048];
          while (!done_) {
            pollfd p{client.get(), POLLIN, 0};
            if (::poll(&p, 1, 10) > 0 && ::recv(client.get(), drain, sizeof drain, 0) <= 0) break;
          }
        }) {}
  ~ScriptedPeer() {
    done_ = true;
    thread_.join();
  }
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;
  uint16_t Port() const { return server_.Port(); }

 private:
  LoopbackServer server_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Writes bytes in pieces of `piece` bytes (each its own send).
inline bool WritePieces(int fd, std::span<const uint8_t> bytes, std::size_t piece) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    const ssize_t sent = ::send(fd, bytes.data() + at, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    at += static_cast<std::size_t>(sent);
  }
  return true;
}

using kw::test::WaitUntil;

}  // namespace kw::fama::test
