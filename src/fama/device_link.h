#pragma once
// One TCP connection to a family-A device: connect with a time-out, the receive thread
// that cuts the stream into units, and the blocking send and read helpers that the
// request/response exchanges use.
//
// Threads: Open, Close, SetMarkers, StartReceive and StopReceive belong to the owner
// (one thread at a time; to interrupt an Open or a read in progress from another
// thread, signal the abort event rather than closing). Send may be called from any
// thread; sends are serialised, so two packets never interleave on the wire.
// HoldReceiver and the direct readers may be called from any thread, one holder at a
// time (a second waits), and from inside a handler on the receive thread: there the
// hold needs neither the lock nor a pause (the thread stands between two units), so an
// exchange from inside a handler works. Handlers run on the receive thread (see
// UnitReceiver). Close from inside a handler only shuts the socket down and asks the
// thread to stop; the join and the close of the descriptor follow at the next Open or
// Close from another thread, or in the destructor, which must never run on the
// receive thread. Open from inside a handler of its own link is refused.
//
// Abort: while the event given to SetAbort is signalled, Open, Send and ReadExact fail
// within a few milliseconds instead of waiting out their time-outs, and no hold is had.
//
// Ownership: owns the socket and the receive thread; borrows the abort event, which
// must outlive the link or be replaced (SetAbort(nullptr)) first.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "fama/markers.h"
#include "fama/unit_receiver.h"
#include "platform/tcp_socket.h"
#include "platform/wake_event.h"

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

  // The event that interrupts this link's blocking steps (null: none).
  void SetAbort(const platform::WakeEvent* abort) { abort_ = abort; }

  // Closes any earlier connection, resolves host (a name or dotted IPv4 address) and
  // connects within timeoutMs. Refusal is reported at once; a signalled abort event
  // gives Cancelled.
  platform::ConnectResult Open(const std::string& host, uint16_t port, int timeoutMs);
  // Stops the receive thread (flag, shutdown, join) and closes the socket; from inside
  // a handler only the shutdown and the stop request (see above).
  void Close();
  bool IsOpen() const { return socket_.IsOpen() && !closing_; }

  // The markers the receive thread accepts; takes effect at the next StartReceive.
  void SetMarkers(MarkerSet markers);
  bool StartReceive(UnitHandlers handlers);
  void StopReceive() { receiver_.Stop(); }
  bool Receiving() const { return receiver_.Running(); }

  // Sends all bytes in 536-byte pieces within timeoutMs.
  bool Send(std::span<const uint8_t> bytes, int timeoutMs = kCommandTimeoutMs);

  // Exclusive use of the incoming stream until destroyed: holds the exchange lock and
  // keeps the receive thread paused at a unit boundary (inside a handler on the
  // receive thread: neither is needed). Check Held() before reading.
  class Hold {
   public:
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold();
    bool Held() const { return held_; }
    // A unit read under the hold that is not the holder's (an alarm, a keep-alive, a
    // frame): the receive thread hands it to its unit handler once the hold ends, in
    // arrival order and before anything it reads later. Dropped when no receive thread
    // runs.
    void PassOn(std::span<const uint8_t> unit);

   private:
    friend class DeviceLink;
    Hold(DeviceLink& link, int timeoutMs);
    DeviceLink& link_;
    std::unique_lock<std::mutex> lock_;  // not taken inside a handler
    bool nested_ = false;                // taken inside a handler on the receive thread
    bool held_ = false;
    std::vector<std::vector<uint8_t>> backlog_;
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
  // The caller may read the stream directly: the thread is paused, not running, or the
  // caller is the thread itself (inside a handler).
  bool OwnsStream() const { return receiver_.IsIdle() || receiver_.OnThread(); }
  bool Aborted() const;

  platform::TcpSocket socket_;
  UnitReceiver receiver_;
  std::atomic<const platform::WakeEvent*> abort_{nullptr};
  std::atomic<bool> closing_{false};  // closed from inside a handler; the close is pending
  std::mutex sendMu_;                 // one sender at a time
  std::mutex exchangeMu_;             // one holder of the incoming stream at a time
};

}  // namespace kw::fama
