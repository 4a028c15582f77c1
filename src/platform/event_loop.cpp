#include "platform/event_loop.h"

#include "platform/library_thread.h"
#include "platform/log.h"

namespace kw {

namespace {

// Joins the library-wide loop's thread when the library unloads or the process exits.
// The loop object itself is never destroyed, so code that runs later (other static
// destructors) still finds a valid, stopped loop that drops its work.
struct LoopStopper {
  ~LoopStopper();
};
EventLoop* g_loop = nullptr;
std::once_flag g_loopOnce;
LoopStopper g_stopper;

LoopStopper::~LoopStopper() {
  if (g_loop) g_loop->Shutdown();
}

}  // namespace

EventLoop& EventLoop::Instance() {
  std::call_once(g_loopOnce, [] { g_loop = new EventLoop(); });
  return *g_loop;
}

EventLoop::~EventLoop() {
  Shutdown();
}

void EventLoop::StartLocked() {
  if (thread_.joinable() || stopping_) return;
  thread_ = std::thread([this] { Run(); });
  threadId_ = thread_.get_id();
}

bool EventLoop::Post(std::function<void()> fn) {
  if (!fn) return false;
  std::lock_guard lock(mu_);
  if (stopping_) return false;
  StartLocked();
  tasks_.push_back(std::move(fn));
  wake_.notify_one();
  return true;
}

int EventLoop::AddTimer(std::chrono::milliseconds period, std::function<void()> fn) {
  if (period.count() <= 0 || !fn) return 0;
  std::lock_guard lock(mu_);
  if (stopping_) return 0;
  StartLocked();
  int id = nextTimerId_;
  while (timers_.count(id) || id <= 0) id = id <= 0 ? 1 : id + 1;  // skip ids in use
  nextTimerId_ = id == std::numeric_limits<int>::max() ? 1 : id + 1;
  timers_[id] =
      Timer{period, Clock::now() + period, std::make_shared<std::function<void()>>(std::move(fn))};
  wake_.notify_one();
  return id;
}

void EventLoop::RemoveTimer(int id) {
  std::shared_ptr<std::function<void()>> fn;  // released outside the lock
  std::unique_lock lock(mu_);
  auto it = timers_.find(id);
  if (it != timers_.end()) {
    fn = std::move(it->second.fn);
    timers_.erase(it);
  }
  if (std::this_thread::get_id() != threadId_)
    timerDone_.wait(lock, [&] { return runningTimer_ != id; });
  lock.unlock();
}

bool EventLoop::IsLoopThread() const {
  std::lock_guard lock(mu_);
  return thread_.joinable() && std::this_thread::get_id() == threadId_;
}

void EventLoop::Shutdown() {
  std::deque<std::function<void()>> dropped;
  std::map<int, Timer> droppedTimers;
  std::thread thread;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    wake_.notify_all();
    if (std::this_thread::get_id() == threadId_) return;  // cannot join itself
    thread = std::move(thread_);
  }
  if (thread.joinable()) thread.join();
  std::lock_guard lock(mu_);
  dropped.swap(tasks_);
  droppedTimers.swap(timers_);
}

void EventLoop::Invoke(const std::function<void()>& fn, const char* what) {
  try {
    fn();
  } catch (...) {
    LogCaught({}, LogText({"event loop ", what}));
  }
}

void EventLoop::Run() {
  MarkLibraryThread();
  std::unique_lock lock(mu_);
  while (!stopping_) {
    // The earliest due timer runs first; a timer that fell behind is rescheduled one
    // period after now, so a slow function never makes it fire in bursts.
    auto now = Clock::now();
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
      if (next == timers_.end() || it->second.due < next->second.due) next = it;
    if (next != timers_.end() && next->second.due <= now) {
      Timer& t = next->second;
      t.due += t.period;
      if (t.due <= now) t.due = now + t.period;
      std::shared_ptr<std::function<void()>> fn = t.fn;
      runningTimer_ = next->first;
      lock.unlock();
      Invoke(*fn, "timer");
      fn.reset();
      lock.lock();
      runningTimer_ = 0;
      timerDone_.notify_all();
      continue;
    }
    if (!tasks_.empty()) {
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      Invoke(task, "task");
      task = nullptr;
      lock.lock();
      continue;
    }
    if (next != timers_.end()) {
      const Clock::time_point due = next->second.due;  // the timer may go while waiting
      wake_.wait_until(lock, due);
    } else {
      wake_.wait(lock);
    }
  }
}

}  // namespace kw
