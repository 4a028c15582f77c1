#include "platform/teardown_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/library_thread.h"
#include "platform/log.h"

namespace kw {
namespace {

class TeardownThread {
 public:
  ~TeardownThread() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
      wake_.notify_all();
    }
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

  void Post(std::function<void()> job) {
    std::lock_guard lock(mu_);
    if (!thread_.joinable()) {
      thread_ = std::thread([this] { Run(); });
      id_ = thread_.get_id();
    }
    jobs_.push_back(std::move(job));
    wake_.notify_one();
  }

  bool OnThread() {
    std::lock_guard lock(mu_);
    return thread_.joinable() && std::this_thread::get_id() == id_;
  }

 private:
  void Run() {
    MarkLibraryThread();
    std::unique_lock lock(mu_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping with nothing left
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      try {
        job();
      } catch (...) {
        LogCaught({}, "teardown");
      }
      job = nullptr;
      lock.lock();
    }
  }

  std::mutex mu_;  // guards everything below
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
  std::thread::id id_;
};

TeardownThread g_teardown;

}  // namespace

void TearDownLater(std::function<void()> job) {
  if (job) g_teardown.Post(std::move(job));
}

bool OnTeardownThread() {
  return g_teardown.OnThread();
}

}  // namespace kw
