#pragma once
// The receive thread of a family-A connection: reads the socket into a UnitCutter and
// hands each complete unit to a handler.
//
// Threads: Start, Stop, Pause and Resume are called by the owner (any thread but the
// receive thread; Stop from inside a handler only asks the thread to end). The
// handlers run on the receive thread. onUnit gets the unit in place, valid during the
// call; an exception it throws is dropped and receiving goes on. onLost runs at most
// once per Start, when the peer closes the connection or the socket fails, and the
// thread ends after it; a Stop by the owner is not a loss.
//
// Pausing: Pause asks the thread to halt between two units and waits for its
// acknowledgement. While paused (or stopped) the owner may read the stream directly:
// the cutter's buffered bytes first (they begin at a unit boundary), then the socket.
// Resume lets the thread go on from wherever the direct reader left the stream.
//
// Ownership: the receiver borrows the socket (owned by the link) and owns the cutter.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

#include "fama/unit_cutter.h"
#include "platform/tcp_socket.h"

namespace kw::fama {

struct UnitHandlers {
  std::function<void(std::span<const uint8_t> unit)> onUnit;
  std::function<void()> onLost;
};

class UnitReceiver {
 public:
  // The longest the thread sleeps in poll before it looks at its flags again.
  static constexpr int kPollMs = 20;

  UnitReceiver(platform::TcpSocket& socket, MarkerSet markers);
  ~UnitReceiver();
  UnitReceiver(const UnitReceiver&) = delete;
  UnitReceiver& operator=(const UnitReceiver&) = delete;

  // Starts the thread; false when it runs already or the socket is not open. A thread
  // that ended after a loss is joined first. The receiver must not be destroyed on its
  // own thread.
  bool Start(UnitHandlers handlers);
  // Asks the thread to end and joins it (at most about kPollMs plus the running
  // handler). From the receive thread itself it only asks.
  void Stop();
  // Joinable thread present (it may have ended after a loss).
  bool Running() const { return thread_.joinable(); }

  // Halts the thread at a unit boundary; true once it has acknowledged, or when no
  // thread is reading. False when it did not halt within timeoutMs (still running).
  bool Pause(int timeoutMs);
  void Resume();
  // True while the thread is not reading the socket (paused, ended or never started).
  bool IsIdle() const;

  // The cutter; touch it only while IsIdle().
  UnitCutter& Cutter() { return cutter_; }

 private:
  void Run();
  void ReportLost();

  platform::TcpSocket& socket_;
  UnitCutter cutter_;
  UnitHandlers handlers_;
  std::thread thread_;

  mutable std::mutex mu_;  // guards paused_ and exited_; with cv_ the pause handshake
  std::condition_variable cv_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> pauseRequested_{false};
  bool paused_ = false;
  bool exited_ = true;
};

}  // namespace kw::fama
