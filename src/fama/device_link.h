#pragma once
// One TCP connection to a family-A device: connect with a time-out, the receive thread
// that cuts the stream into units, and the blocking send and read helpers that the
// request/response exchanges use.
//
// Threads: Open, Close, SetMarkers, StartReceive and StopReceive belong to the owner.
// Send may be called from any thread; sends are serialised, so two packets never
// interleave on the wire. HoldReceiver and the direct readers may be called from any
// thread; one holder at a time (a second waits). Handlers run on the receive thread
// (see UnitReceiver) and must not call Close or StopReceive of their own link.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "fama/markers.h"
#include "fama/unit_receiver.h"
#include "platform/tcp_socket.h"

namespace kw::fama {

// Time-out of one command packet's send or read.
inline constexpr int kCommandTimeoutMs = 3000;
// Sends go out in pieces of at most this many bytes.
inline constexpr std::size_t kSendPieceSize = 536;

class DeviceLink {
 public:
  explicit DeviceLink(MarkerSet markers = kCommandConnMarkers);
  ~DeviceLink();
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  // Closes any earlier connection, resolves host (a name or dotted IPv4 address) and
  // connects within timeoutMs. Refusal is reported at once.
  platform::ConnectResult Open(const std::string& host, uint16_t port, int timeoutMs);
  // Stops the receive thread (flag, shutdown, join) and closes the socket.
  void Close();
  bool IsOpen() const { return socket_.IsOpen(); }

  // The markers the receive thread accepts; takes effect at the next StartReceive.
  void SetMarkers(MarkerSet markers);
  bool StartReceive(UnitHandlers handlers);
  void StopReceive() { receiver_.Stop(); }
  bool Receiving() const { return receiver_.Running(); }

  // Sends all bytes in 536-byte pieces within timeoutMs.
  bool Send(std::span<const uint8_t> bytes, int timeoutMs = kCommandTimeoutMs);

  // Exclusive use of the incoming stream: holds the exchange lock and keeps the receive
  // thread paused at a unit boundary until destroyed. Check Held() before reading.
  class Hold {
   public:
    Hold(Hold&&) = default;
    Hold& operator=(Hold&&) = delete;
    ~Hold();
    bool Held() const { return held_; }

   private:
    friend class DeviceLink;
    Hold(DeviceLink& link, int timeoutMs);
    DeviceLink* link_;
    std::unique_lock<std::mutex> lock_;
    bool held_ = false;
  };
  Hold HoldReceiver(int timeoutMs = kCommandTimeoutMs);

  // Reads exactly dst.size() bytes of the stream: what the receive thread had buffered
  // first, then the socket; waits up to timeoutMs for the first byte and up to
  // timeoutMs more for the rest. False (and nothing consumed from a running thread)
  // while the receive thread is reading; use it under a Hold or before StartReceive.
  bool ReadExact(std::span<uint8_t> dst, int timeoutMs = kCommandTimeoutMs);
  // Waits up to timeoutMs for readable bytes (buffered or on the socket).
  bool WaitData(int timeoutMs);
  // Bytes readable without blocking (buffered plus the socket's).
  std::size_t DataSize();

 private:
  platform::TcpSocket socket_;
  UnitReceiver receiver_;
  std::mutex sendMu_;      // one sender at a time
  std::mutex exchangeMu_;  // one holder of the incoming stream at a time
};

}  // namespace kw::fama
