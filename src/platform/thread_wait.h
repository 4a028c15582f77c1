#pragma once
// A thread that can be waited for with a time-out.
//
// The routine runs on its own std::thread; when it returns (or throws) it marks itself
// done. WaitFor waits on that mark and never ends the thread: after a time-out the
// thread goes on running. The destructor joins, so it blocks until the routine has
// returned. Callers must therefore make their routines end (a stop flag, short
// blocking calls with time-outs); nothing here can force them to.
//
// Threads: WaitFor, Done and the destructor belong to the owning thread; the routine
// only touches the done mark, which the mutex guards.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace kw {

class WaitableThread {
 public:
  WaitableThread() = default;  // no thread: Done() and WaitFor() are true at once

  template <class F>
  explicit WaitableThread(F&& routine)
      : thread_([this, r = std::forward<F>(routine)]() mutable {
          struct MarkDone {
            WaitableThread* self;
            ~MarkDone() {
              std::lock_guard lock(self->mu_);
              self->done_ = true;
              self->cv_.notify_all();
            }
          } mark{this};
          r();
        }) {}

  WaitableThread(const WaitableThread&) = delete;
  WaitableThread& operator=(const WaitableThread&) = delete;

  ~WaitableThread() {
    if (thread_.joinable()) thread_.join();
  }

  // True when the routine has returned (the thread is then joined); false when it is
  // still running after timeout.
  bool WaitFor(std::chrono::milliseconds timeout) {
    if (!thread_.joinable()) return true;
    {
      std::unique_lock lock(mu_);
      if (!cv_.wait_for(lock, timeout, [this] { return done_; })) return false;
    }
    thread_.join();
    return true;
  }

  bool Done() {
    std::lock_guard lock(mu_);
    return done_ || !thread_.joinable();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;  // last: starts after the members it uses exist
};

}  // namespace kw
