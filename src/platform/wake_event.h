#pragma once
// A flag that poll can wait on beside sockets: an eventfd (non-blocking, close-on-exec)
// that stays readable from Signal until Clear.
//
// Threads: every member may be called from any thread at any time; the kernel counter
// is the only state. Ownership: the object owns the descriptor (neither copied nor
// moved, so a pointer to it stays valid for the pollers that borrow it).
namespace kw::platform {

class WakeEvent {
 public:
  // Throws std::system_error when no descriptor can be had.
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  // Makes the descriptor readable (again signalling a signalled event changes nothing).
  void Signal();
  // Makes it not readable until the next Signal.
  void Clear();
  bool Signalled() const;
  // For poll (POLLIN while signalled); never to be read, written or closed by others.
  int Fd() const { return fd_; }

 private:
  const int fd_;
};

}  // namespace kw::platform
