#pragma once
// A connected IPv4 TCP client socket with time-outs on every blocking step.
//
// The descriptor is non-blocking from the moment it is created; the helpers wait with
// poll, so no call can hang past its time-out. Every blocking step also takes an
// optional cancel event, polled beside the socket: while it is signalled the step fails
// at once instead of waiting out its time-out.
//
// Ownership: the object owns the descriptor (move-only, closed on destruction); cancel
// events are borrowed for the one call. Threads: Recv/WaitReadable/ReadExact from one
// reading thread and SendAll from one sending thread may run at the same time.
// Shutdown may be called from any thread, also while another thread closes the socket
// (a mutex orders the two, so a shutdown never reaches a closed or reused descriptor).
// Connect and Close must not race with the readers and senders (the owner stops or
// cancels them first).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "platform/wake_event.h"

namespace kw::platform {

// Cancelled: the cancel event was signalled before or during the call.
enum class ConnectResult { Connected, Refused, TimedOut, BadAddress, Failed, Cancelled };

// Outcome of one receive: bytes (> 0), nothing yet, the peer closed, or an error.
struct RecvResult {
  enum Kind { Data, WouldBlock, PeerClosed, Error } kind;
  std::size_t bytes = 0;
  int error = 0;  // errno for Error
};

enum class WaitResult { Ready, TimedOut, Error, Cancelled };

class TcpSocket {
 public:
  TcpSocket() = default;
  ~TcpSocket();
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Connects to a dotted IPv4 address within timeoutMs (0 or less: 1 ms). A refused
  // connect is reported at once; it does not wait out the time-out.
  ConnectResult Connect(const std::string& ipv4, uint16_t port, int timeoutMs,
                        const WakeEvent* cancel = nullptr);

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  // One non-blocking receive into dst (dst must not be empty).
  RecvResult Recv(std::span<uint8_t> dst);
  // Waits up to timeoutMs (negative: without a time-out) for readable data or the peer's
  // close; Cancelled when cancel is (or becomes) signalled, also with data waiting.
  WaitResult WaitReadable(int timeoutMs, const WakeEvent* cancel = nullptr);
  // Bytes readable without blocking; 0 on error.
  std::size_t Available() const;

  // Sends all of src in pieces of at most pieceSize bytes; false on an error, a closed
  // socket, a signalled cancel event, or when timeoutMs pass before everything left.
  // Never raises SIGPIPE.
  bool SendAll(std::span<const uint8_t> src, int timeoutMs, std::size_t pieceSize,
               const WakeEvent* cancel = nullptr);

  // Reads exactly dst.size() bytes: waits up to timeoutMs for the first byte, then up
  // to timeoutMs more for the rest. False on time-out, error, the peer's close or a
  // signalled cancel event.
  bool ReadExact(std::span<uint8_t> dst, int timeoutMs, const WakeEvent* cancel = nullptr);

  // Ends both directions; a reader blocked in WaitReadable wakes up. Any thread.
  void Shutdown();
  void Close();

 private:
  // Takes a new descriptor (closing the old one) under fdMu_.
  void Adopt(int fd);

  std::atomic<int> fd_{-1};
  std::mutex fdMu_;  // orders Shutdown against Close and Adopt
};

// The first IPv4 address the resolver gives for a host name or dotted address, as
// "a.b.c.d"; nothing when it cannot be resolved.
std::optional<std::string> ResolveIPv4(const std::string& host);

// Milliseconds of CLOCK_MONOTONIC.
int64_t MonotonicMs();

}  // namespace kw::platform
