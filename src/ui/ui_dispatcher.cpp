#include "ui/ui_dispatcher.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdint>

namespace kw::ui {

UiDispatcher& UiDispatcher::Instance() {
  // Never destroyed: work may be posted until the process ends.
  static UiDispatcher* d = new UiDispatcher;
  return *d;
}

UiDispatcher::UiDispatcher() {
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) return;
  notifier_ = new QSocketNotifier(wake_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &UiDispatcher::Drain);
}

int UiDispatcher::Register() {
  const int id = nextReceiver_++;
  receivers_.insert(id);
  return id;
}

void UiDispatcher::Unregister(int receiver) {
  receivers_.erase(receiver);
}

void UiDispatcher::Post(int receiver, std::function<void()> work) {
  {
    std::lock_guard lock(mu_);
    queue_.emplace_back(receiver, std::move(work));
  }
  const uint64_t one = 1;
  // A full counter (never in practice) still leaves the descriptor readable.
  if (wake_ >= 0 && ::write(wake_, &one, sizeof one) < 0) {
  }
}

void UiDispatcher::Drain() {
  uint64_t count = 0;
  if (::read(wake_, &count, sizeof count) < 0) {
    // Nothing to read: another Drain took the wake-up; the queue is looked at anyway.
  }
  std::deque<std::pair<int, std::function<void()>>> batch;
  {
    std::lock_guard lock(mu_);
    batch.swap(queue_);
  }
  // A piece of work may end a receiver whose work comes later in the batch: each one is
  // checked when its turn comes.
  for (auto& [receiver, work] : batch) {
    if (receivers_.count(receiver)) work();
    work = nullptr;
  }
}

}  // namespace kw::ui
