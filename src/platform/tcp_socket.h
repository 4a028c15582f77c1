#pragma once
// A connected IPv4 TCP client socket with time-outs on every blocking step.
//
// The descriptor is non-blocking from the moment it is created; the helpers wait with
// poll, so no call can hang past its time-out. Ownership: the object owns the
// descriptor (move-only, closed on destruction). Threads: Recv/WaitReadable from one
// reading thread and SendAll from one sending thread may run at the same time;
// Shutdown may be called from any thread to wake a reader. Close must not race with
// the others (its owner stops the reader first).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kw::platform {

enum class ConnectResult { Connected, Refused, TimedOut, BadAddress, Failed };

// Outcome of one receive: bytes (> 0), nothing yet, the peer closed, or an error.
struct RecvResult {
  enum Kind { Data, WouldBlock, PeerClosed, Error } kind;
  std::size_t bytes = 0;
  int error = 0;  // errno for Error
};

enum class WaitResult { Ready, TimedOut, Error };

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
  ConnectResult Connect(const std::string& ipv4, uint16_t port, int timeoutMs);

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  // One non-blocking receive into dst (dst must not be empty).
  RecvResult Recv(std::span<uint8_t> dst);
  // Waits up to timeoutMs for readable data (or the peer's close).
  WaitResult WaitReadable(int timeoutMs);
  // Bytes readable without blocking; 0 on error.
  std::size_t Available() const;

  // Sends all of src in pieces of at most pieceSize bytes; false on an error, a closed
  // socket, or when timeoutMs pass before everything left. Never raises SIGPIPE.
  bool SendAll(std::span<const uint8_t> src, int timeoutMs, std::size_t pieceSize);

  // Reads exactly dst.size() bytes: waits up to timeoutMs for the first byte, then up
  // to timeoutMs more for the rest. False on time-out, error or the peer's close.
  bool ReadExact(std::span<uint8_t> dst, int timeoutMs);

  // Ends both directions; a reader blocked in WaitReadable wakes up.
  void Shutdown();
  void Close();

 private:
  int fd_ = -1;
};

// The first IPv4 address the resolver gives for a host name or dotted address, as
// "a.b.c.d"; nothing when it cannot be resolved.
std::optional<std::string> ResolveIPv4(const std::string& host);

// Milliseconds of CLOCK_MONOTONIC.
int64_t MonotonicMs();

}  // namespace kw::platform
