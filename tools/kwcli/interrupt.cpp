#include "interrupt.h"

#include <atomic>

namespace kwcli {
namespace {

// The handler only stores the signal's number; everything else happens on the
// command's own thread.
std::atomic<int> gSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
  gSignal.store(signal);
}

}  // namespace

InterruptGuard::InterruptGuard(std::initializer_list<int> signals) {
  gSignal.store(0);
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : signals) {
    if (count_ == kMaxSignals) break;
    Installed& i = installed_[count_];
    if (sigaction(s, &sa, &i.old) == 0) {
      i.signal = s;
      ++count_;
    }
  }
}

InterruptGuard::~InterruptGuard() {
  while (count_ > 0) {
    const Installed& i = installed_[--count_];
    sigaction(i.signal, &i.old, nullptr);
  }
}

int InterruptSignal() {
  return gSignal.load();
}

}  // namespace kwcli
