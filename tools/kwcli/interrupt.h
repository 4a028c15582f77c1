#pragma once
// Ctrl-C (and other stop signals) for commands that end cleanly: while an
// InterruptGuard lives, the signals it names only record which one came; the command
// polls InterruptSignal() and winds down itself.
#include <csignal>
#include <initializer_list>

namespace kwcli {

class InterruptGuard {
 public:
  // Clears the recorded signal and routes the given signals to it.
  explicit InterruptGuard(std::initializer_list<int> signals = {SIGINT});
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  static constexpr int kMaxSignals = 4;
  struct Installed {
    int signal = 0;
    struct sigaction old {};
  };
  Installed installed_[kMaxSignals];
  int count_ = 0;
};

// The signal that came while a guard lived (0: none yet).
int InterruptSignal();

}  // namespace kwcli
