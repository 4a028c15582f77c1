/*
 * Gives tests a blocking loopback TCP client that reads the device's stream as framed units: a
 * fixed-size head whose 32-bit word at offset 4 gives the body length, then that many body bytes.
 * Connect must come first. Read fills a buffer under one deadline, ReadUnit calls it twice (head,
 * then body), and ReadPacket and WaitUnit loop over ReadUnit until a matching unit arrives. Login
 * keeps the session from a reply whose result is non-zero, and Request then stamps later requests
 * with it. Each object owns one socket, which the destructor closes, so copying is disabled.
 */
#pragma once
// A bare TCP client for talking to the simulated device byte by byte in tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fama/cmd_packet.h"
#include "fama/framing.h"
#include "fama/markers.h"
#include "stream/le_bytes.h"

namespace kw::sim::test {

// One framed unit as read from the socket. marker is the head's first 32-bit word, and Length
// reads the body size from offset 4 of the same bytes, so bytes must hold at least the head.
struct Unit {
  uint32_t marker = 0;
  std::vector<uint8_t> bytes;  // header and body
  uint32_t Length() const { return stream::LoadU32(bytes, 4); }
};

class RawClient {
 public:
  RawClient() = default;
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // Connects to the given port on 127.0.0.1. When connect fails, the descriptor still stays in
  // fd_, and the destructor closes it.
  bool Connect(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }

  // Loops because send may write fewer bytes than asked. MSG_NOSIGNAL makes a closed peer show up
  // as an error return instead of a SIGPIPE that would end the test process. A zero or negative
  // return gives false, and how much was sent is then unknown.
  bool Send(std::span<const uint8_t> b) {
    std::size_t sent = 0;
    while (sent < b.size()) {
      ssize_t n = ::send(fd_, b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool Send(const fama::CmdPacket& p) { return Send(p.Bytes()); }

  // Exactly out.size() bytes within timeout; false on time-out, error or close.
  bool Read(std::span<uint8_t> out, std::chrono::milliseconds timeout) {
    // One deadline covers the whole buffer, and the time left is recomputed before each poll. For
    // example, with 2000 ms and a first chunk after 1500 ms, about 500 ms remain for the rest.
    auto end = std::chrono::steady_clock::now() + timeout;
    std::size_t got = 0;
    while (got < out.size()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      // A poll time-out or error returns false without setting closed_. Only a recv result of zero
      // or less marks the stream closed.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      ssize_t n = ::recv(fd_, out.data() + got, out.size() - got, 0);
      if (n <= 0) {
        closed_ = true;
        return false;
      }
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Reads the head, then grows the buffer and reads exactly Length body bytes behind it. Each read
  // gets the full timeout again, so the whole call can wait up to twice the timeout. A body longer
  // than maxBody (4u << 20, i.e. 4 MiB, by default) is refused before it is allocated, and its
  // bytes stay unread in the socket.
  std::optional<Unit> ReadUnit(std::chrono::milliseconds timeout, uint32_t maxBody = 4u << 20) {
    Unit u;
    u.bytes.resize(fama::UnitHeadLayout::kSize);
    if (!Read(u.bytes, timeout)) return std::nullopt;
    u.marker = stream::LoadU32(u.bytes, 0);
    uint32_t len = u.Length();
    if (len > maxBody) return std::nullopt;
    u.bytes.resize(fama::UnitHeadLayout::kSize + len);
    if (!Read(std::span<uint8_t>(u.bytes).subspan(fama::UnitHeadLayout::kSize), timeout))
      return std::nullopt;
    return u;
  }

  // The next command packet, skipping stream units.
  std::optional<fama::CmdPacket> ReadPacket(std::chrono::milliseconds timeout) {
    // Units that are not command packets, or that FromBytes rejects, are dropped, and reading goes
    // on until the shared deadline. Any failed ReadUnit ends the search at once.
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      auto u = ReadUnit(std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now()));
      if (!u) return std::nullopt;
      fama::CmdPacket p;
      if (u->marker == fama::kMarkerCmd && fama::CmdPacket::FromBytes(u->bytes, p)) return p;
    }
    return std::nullopt;
  }

  // True when the peer has closed (end of stream) within the time-out; data that is
  // still on the way is read and dropped.
  bool WaitClosed(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    uint8_t buf[65536];
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      // Polls in 20 ms slices so the deadline is checked often. Pending data is drained into buf,
      // and a recv result of zero or less counts as closed.
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return true;
    }
    return false;
  }

  // Login request; returns the reply (nothing when none came).
  std::optional<fama::CmdPacket> Login(const std::string& user, const std::string& pw,
                                       uint32_t kind) {
    // Request code 1001 with session 0. The user name, password and kind go at byte offsets 24, 44
    // and 88 of the packet.
    auto p = fama::CmdPacket::Request(1001, 0);
    p.PutBytes(24, std::span(reinterpret_cast<const uint8_t*>(user.data()), user.size()));
    p.PutBytes(44, std::span(reinterpret_cast<const uint8_t*>(pw.data()), pw.size()));
    p.PutU32(88, kind);
    if (!Send(p)) return std::nullopt;
    auto r = ReadPacket(std::chrono::milliseconds(2000));
    // The session is kept only from a reply with a non-zero result; otherwise the previous value
    // stays.
    if (r && r->Result() != 0) session_ = r->Session();
    return r;
  }

  // Uses the session remembered from the last accepted Login, or 0 before any.
  fama::CmdPacket Request(uint32_t code) const { return fama::CmdPacket::Request(code, session_); }

  // Sends, then waits up to 2000 ms for the next command packet. That packet is not checked to be
  // the answer to this request.
  std::optional<fama::CmdPacket> Exchange(const fama::CmdPacket& req) {
    if (!Send(req)) return std::nullopt;
    return ReadPacket(std::chrono::milliseconds(2000));
  }

  uint32_t Session() const { return session_; }
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool closed_ = false;
  uint32_t session_ = 0;
};

// Reads units until one with the marker (and command code, for command packets) comes.
inline std::optional<Unit> WaitUnit(RawClient& c, uint32_t marker, uint32_t code,
                                    std::chrono::milliseconds timeout) {
  // With code 0, any unit with the marker matches. Otherwise the 32-bit word at offset 12 of the
  // unit must equal code. Non-matching units are dropped, and any read failure ends the wait.
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    auto u = c.ReadUnit(std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now()));
    if (!u) return std::nullopt;
    if (u->marker == marker && (code == 0 || stream::LoadU32(u->bytes, 12) == code)) return u;
  }
  return std::nullopt;
}

}  // namespace kw::sim::test
