#pragma once
// Worker: one thread that runs jobs one at a time, each when it is due. A session uses
// one for the work that blocks (connects, logins, reconnects after a back-off), so that
// neither the caller nor the shared event loop waits for a device.
//
// Threads: any thread may Post, PostAfter and CancelPending; jobs run on the worker's
// thread in the order they fall due (equal times in posting order). The thread sleeps
// on a condition variable until the next job is due: an idle worker never wakes.
// Stop cancels what is pending (or, for a worker made to finish, runs it first, due or
// not) and joins the thread after the last job returns; called on the worker's own
// thread it only asks. The destructor stops, and must not run on the worker's own
// thread.
// Ownership: the worker owns copies of its jobs and destroys them on its thread, or in
// Stop. Exceptions a job throws are caught and logged.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace kw {

class Worker {
 public:
  using Clock = std::chrono::steady_clock;

  enum class OnStop { Cancel, Finish };

  explicit Worker(std::string name, OnStop onStop = OnStop::Cancel);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Runs job as soon as the thread is free. False (job dropped) after Stop.
  bool Post(std::function<void()> job);
  // Runs job no earlier than delay from now. False (job dropped) after Stop.
  bool PostAfter(std::chrono::milliseconds delay, std::function<void()> job);
  void Stop();
  bool OnWorkerThread() const { return std::this_thread::get_id() == threadId_; }

 private:
  void Run();

  const std::string name_;
  const OnStop onStop_;
  mutable std::mutex mu_;  // guards everything below
  std::condition_variable wake_;
  std::multimap<Clock::time_point, std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
  std::thread::id threadId_;
};

}  // namespace kw
