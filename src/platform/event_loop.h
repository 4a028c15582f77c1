#pragma once
// The library's event loop: one internal thread that runs posted work and periodic
// timers (session watchdogs, posted window messages, connection-loss handling).
//
// Threads: any thread may call Post, AddTimer and RemoveTimer; posted work and timer
// functions run on the loop thread only, one at a time, posted work in FIFO order.
// The thread starts on the first Post or AddTimer and is joined by Shutdown (the
// library-wide instance is shut down when the library unloads). After Shutdown,
// Post drops its work and AddTimer refuses.
// Ownership: the loop owns copies of the functions it is given and destroys them on
// the loop thread or in Shutdown. Exceptions thrown by them are caught and logged.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace kw {

class EventLoop {
 public:
  EventLoop() = default;
  ~EventLoop();  // Shutdown()
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // The library-wide loop. Never destroyed; its thread is joined at unload.
  static EventLoop& Instance();

  // Queues fn for the loop thread. False (and fn dropped) after Shutdown.
  bool Post(std::function<void()> fn);

  // Calls fn every period, the first time one period from now. Returns the timer id
  // (> 0), or 0 for a non-positive period, an empty fn or a loop that was shut down.
  int AddTimer(std::chrono::milliseconds period, std::function<void()> fn);

  // After it returns the timer function is not running and will not run again; called
  // from inside that timer function it only stops later runs. Unknown ids are ignored.
  void RemoveTimer(int id);

  bool IsLoopThread() const;

  // Stops the thread and joins it; queued work is dropped. Called from the loop thread
  // itself (a task that ends the process) it stops the loop without joining.
  void Shutdown();

 private:
  using Clock = std::chrono::steady_clock;
  struct Timer {
    Clock::duration period;
    Clock::time_point due;
    std::shared_ptr<std::function<void()>> fn;
  };

  void StartLocked();
  void Run();
  static void Invoke(const std::function<void()>& fn, const char* what);

  mutable std::mutex mu_;              // guards everything below
  std::condition_variable wake_;       // new work, a timer change or stop
  std::condition_variable timerDone_;  // the running timer function returned
  std::deque<std::function<void()>> tasks_;
  std::map<int, Timer> timers_;
  int nextTimerId_ = 1;
  int runningTimer_ = 0;
  bool stopping_ = false;
  std::thread thread_;
  std::thread::id threadId_;
};

}  // namespace kw
