#pragma once
// The receive thread of a family-A connection: reads the socket into a UnitCutter and
// hands each complete unit to a handler.
//
// Threads: Start and Stop belong to the owner (any thread but the receive thread; Stop
// from inside a handler only asks the thread to end). Pause and Resume may be called by
// one holder at a time from any thread, and from inside a handler. The handlers run on
// the receive thread. onUnit gets the unit in place, valid during the call; an
// exception it throws is dropped and receiving goes on. onLost runs at most once per
// Start, when the peer closes the connection or the socket fails, and the thread ends
// after it; a Stop by the owner is not a loss. While idle the thread sleeps in poll on
// the socket and its wake event, with no time-out: Stop and Pause signal the event.
//
// Pausing: Pause asks the thread to halt between two units and waits for its
// acknowledgement. While paused (or stopped) the holder may read the stream directly:
// the cutter's buffered bytes first (they begin at a unit boundary), then the socket.
// Resume lets the thread go on from wherever the direct reader left the stream; the
// units the holder read but did not want (its backlog) are handed to onUnit first, in
// order, before any unit the thread cuts afterwards.
//
// From inside a handler the thread already stands between two units (the cutter is
// past the unit being delivered), so Pause returns at once and a direct read continues
// the stream right after that unit; the backlog given to Resume there is delivered
// after the handler returns, again before anything cut later.
//
// Ownership: the receiver borrows the socket (owned by the link) and owns the cutter,
// the wake event and the backlog. It must not be destroyed on its own thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "fama/unit_cutter.h"
#include "platform/tcp_socket.h"
#include "platform/wake_event.h"

namespace kw::fama {

struct UnitHandlers {
  std::function<void(std::span<const uint8_t> unit)> onUnit;
  std::function<void()> onLost;
};

class UnitReceiver {
 public:
  UnitReceiver(platform::TcpSocket& socket, MarkerSet markers);
  ~UnitReceiver();
  UnitReceiver(const UnitReceiver&) = delete;
  UnitReceiver& operator=(const UnitReceiver&) = delete;

  // Starts the thread; false when it runs already, on the receive thread, or when the
  // socket is not open. A thread that ended after a loss, or was asked to stop from
  // inside a handler, is joined first.
  bool Start(UnitHandlers handlers);
  // Asks the thread to end and joins it (at once when it sleeps; after the running
  // handler otherwise). From the receive thread itself it only asks.
  void Stop();
  // Only asks the thread to end: from now on a failing read is an ending, not a loss.
  // A closer calls it before shutting the socket down, then Stop.
  void RequestStop();
  // Joinable thread present (it may have ended after a loss).
  bool Running() const { return thread_.joinable(); }
  // True when called on this receiver's thread (that is, from inside a handler).
  bool OnThread() const;

  // Halts the thread at a unit boundary; true once it has acknowledged, when no thread
  // is reading, or at once on the receive thread. False when it did not halt within
  // timeoutMs (still running).
  bool Pause(int timeoutMs);
  // Ends a Pause; backlog as described above (dropped when no thread runs). On the
  // receive thread it only queues the backlog.
  void Resume(std::vector<std::vector<uint8_t>> backlog = {});
  // True while the thread is not reading the socket (paused, ended or never started).
  bool IsIdle() const;

  // The cutter; touch it only while IsIdle() or OnThread().
  UnitCutter& Cutter() { return cutter_; }

 private:
  void Run();
  void ReportLost();
  void Deliver(std::span<const uint8_t> unit);
  // Hands out queued backlog units until none is left or a stop or pause is asked.
  void DeliverBacklog();
  // Between two units: the thread should stop cutting (stop, pause or backlog).
  bool Halt() const { return stop_ || pauseRequested_ || backlogQueued_; }

  platform::TcpSocket& socket_;
  UnitCutter cutter_;
  UnitHandlers handlers_;
  platform::WakeEvent wake_;  // ends the thread's poll for Stop and Pause
  std::thread thread_;

  mutable std::mutex mu_;  // guards paused_, exited_ and backlog_; with cv_ the pause handshake
  std::condition_variable cv_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> pauseRequested_{false};
  std::atomic<bool> backlogQueued_{false};  // backlog_ is not empty
  std::deque<std::vector<uint8_t>> backlog_;
  bool paused_ = false;
  bool exited_ = true;
};

}  // namespace kw::fama
