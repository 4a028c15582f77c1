#include "platform/wake_event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace kw::platform {
namespace {

int NewEventFd() {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  return fd;
}

}  // namespace

WakeEvent::WakeEvent() : fd_(NewEventFd()) {}

WakeEvent::~WakeEvent() {
  ::close(fd_);
}

void WakeEvent::Signal() {
  const uint64_t one = 1;
  // Fails only when the counter is saturated, which is signalled as well.
  while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void WakeEvent::Clear() {
  uint64_t value = 0;
  // One read takes the whole counter; EAGAIN means it was clear already.
  while (::read(fd_, &value, sizeof value) < 0 && errno == EINTR) {
  }
}

bool WakeEvent::Signalled() const {
  pollfd p{fd_, POLLIN, 0};
  int rc = 0;
  while ((rc = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
  }
  return rc > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace kw::platform
