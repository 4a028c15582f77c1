/*
 * Runs posted jobs on the worker's own thread in due-time order. Posts go into a time-ordered
 * multimap under mu_ and wake the thread. Stop sets stopping_, which refuses new posts and lets
 * Run either drain the queue or exit.
 */
#include "platform/worker.h"

#include <exception>

#include "platform/library_thread.h"
#include "platform/log.h"

namespace kw {

Worker::Worker(std::string name, OnStop onStop) : name_(std::move(name)), onStop_(onStop) {
  thread_ = std::thread([this] { Run(); });
  std::lock_guard lock(mu_);
  threadId_ = thread_.get_id();
}

Worker::~Worker() {
  Stop();
}

bool Worker::Post(std::function<void()> job) {
  return PostAfter(std::chrono::milliseconds(0), std::move(job));
}

bool Worker::PostAfter(std::chrono::milliseconds delay, std::function<void()> job) {
  if (!job) return false;
  std::lock_guard lock(mu_);
  if (stopping_) return false;
  jobs_.emplace(Clock::now() + delay, std::move(job));
  wake_.notify_one();
  return true;
}

void Worker::Stop() {
  std::multimap<Clock::time_point, std::function<void()>> dropped;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    // Cancelled jobs are destroyed at the end of Stop, outside mu_.
    if (onStop_ == OnStop::Cancel) dropped.swap(jobs_);
    wake_.notify_all();
  }
  // Joining from the worker's own thread would deadlock, so there Stop only asks.
  if (OnWorkerThread() || !thread_.joinable()) return;
  thread_.join();
}

void Worker::Run() {
  MarkLibraryThread();
  std::unique_lock lock(mu_);
  for (;;) {
    if (jobs_.empty()) {
      if (stopping_) return;
      wake_.wait(lock);
      continue;
    }
    const auto due = jobs_.begin()->first;
    // Once stopping, a Finish worker runs what is left at once, due or not.
    if (!stopping_ && due > Clock::now()) {
      wake_.wait_until(lock, due);
      continue;
    }
    std::function<void()> job = std::move(jobs_.begin()->second);
    jobs_.erase(jobs_.begin());
    lock.unlock();
    try {
      job();
    } catch (...) {
      LogCaught({name_, 0}, "worker job");
    }
    // Destroys the job's captures before relocking, so they never run under mu_.
    job = nullptr;
    lock.lock();
  }
}

}  // namespace kw
