#pragma once
// A value that several threads change and that tests wait on: every change happens
// under the lock and wakes the waiters.
//
// Threads: any thread may call any member.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace kw::sim {

template <class T>
class Watched {
 public:
  // Runs change on the value under the lock and wakes the waiters; returns its result.
  template <class F>
  auto Change(F&& change) {
    struct Notify {
      std::condition_variable& cv;
      ~Notify() { cv.notify_all(); }
    } notify{changed_};
    std::lock_guard lock(mu_);
    return change(value_);
  }
  T Get() const {
    std::lock_guard lock(mu_);
    return value_;
  }
  // Waits until done(value) holds or the time-out passes; true when it held.
  bool WaitUntil(const std::function<bool(const T&)>& done,
                 std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, timeout, [&] { return done(value_); });
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  T value_{};
};

}  // namespace kw::sim
