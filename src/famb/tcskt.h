#pragma once
// TCSkt: the client socket of family B, with the blocking helpers its exchanges use.
// Every wait ends: each helper has a time-out, and the cancel event given at
// construction (borrowed; it must outlive the socket) ends any wait at once while it is
// signalled.
//
// Threads: like the platform socket it wraps: one reading and one sending thread may
// use it at the same time; Shutdown from any thread; Open and Close only while no other
// thread uses it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/tcp_socket.h"
#include "platform/wake_event.h"

namespace kw::famb {

// The time-out of every wait of this family's exchanges.
inline constexpr int kExchangeTimeoutMs = 5000;
// The piece size of SendAll.
inline constexpr std::size_t kSendPiece = 536;

class TCSkt {
 public:
  explicit TCSkt(const platform::WakeEvent* cancel = nullptr) : cancel_(cancel) {}

  // Connects (closing an earlier connection first) within timeoutMs; the outcome says
  // why not. Already connected: Connected.
  platform::ConnectResult OpenWait(const std::string& host, uint16_t port, int timeoutMs);
  bool Connected() const { return sock_.IsOpen(); }
  bool WaitReadable(int timeoutMs);
  // The whole buffer in pieces of at most 536 bytes: its length, or 0 on an empty
  // buffer, a closed socket, a time-out or an error.
  std::size_t SendAll(std::span<const uint8_t> src, int timeoutMs);
  // Exactly dst.size() bytes (an empty dst succeeds at once); false on a time-out, the
  // peer's close or an error, with dst filled as far as bytes arrived.
  bool RecvExact(std::span<uint8_t> dst, int timeoutMs);
  // One receive of what is there (after WaitReadable): the bytes read, 0 when nothing
  // was there; -1 when the peer closed or the socket failed.
  long ReadOnce(std::span<uint8_t> dst);
  // Waits up to timeoutMs for data, then reads once: the single-read answers of the
  // login and the stream opening. -1 when nothing arrived or the connection ended.
  long WaitAndReadOnce(std::span<uint8_t> dst, int timeoutMs);
  std::size_t ReceiveLength() const { return sock_.Available(); }

  void Shutdown() { sock_.Shutdown(); }
  void Close() { sock_.Close(); }
  platform::TcpSocket& Socket() { return sock_; }

 private:
  platform::TcpSocket sock_;
  const platform::WakeEvent* cancel_;
};

}  // namespace kw::famb
