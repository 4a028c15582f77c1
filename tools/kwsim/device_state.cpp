/*
 * Keeps the simulated device's changing state behind one mutex: the live configuration image and a
 * saved copy for restoring defaults, a clock offset from local time, fault-injection counters, the
 * session id counter and observations. Each accessor locks mu_ and returns copies rather than
 * references. Observe changes the observations under the lock and then wakes WaitUntil callers,
 * which re-check their condition.
 */
#include "device_state.h"

#include <cstring>
#include <ctime>
#include <random>

#include "device_image.h"

namespace kw::sim {

// defaults_ keeps the starting image for RestoreDefaults.
DeviceState::DeviceState(std::vector<uint8_t> image) : image_(image), defaults_(std::move(image)) {
  // Session ids start at a random point so ids of an earlier run are not reused.
  std::random_device rd;
  // The mask keeps bit 31 clear and the OR sets the low 16 bits to 0x0100.
  nextSession_ = (rd() & 0x7FFF0000u) | 0x100u;
}

std::vector<uint8_t> DeviceState::Image() const {
  std::lock_guard lock(mu_);
  return image_;
}

bool DeviceState::Read(std::size_t offset, std::span<uint8_t> out) const {
  std::lock_guard lock(mu_);
  // The range check avoids overflow: when offset plus size passes the end it fails without
  // copying.
  if (offset > image_.size() || out.size() > image_.size() - offset) return false;
  std::memcpy(out.data(), image_.data() + offset, out.size());
  return true;
}

bool DeviceState::Write(std::size_t offset, std::span<const uint8_t> in) {
  std::lock_guard lock(mu_);
  if (offset > image_.size() || in.size() > image_.size() - offset) return false;
  std::memcpy(image_.data() + offset, in.data(), in.size());
  return true;
}

void DeviceState::RestoreDefaults() {
  std::lock_guard lock(mu_);
  image_ = defaults_;
}

int64_t DeviceState::NowSeconds() const {
  std::lock_guard lock(mu_);
  return LocalNowSeconds() + clockShift_;
}

uint64_t DeviceState::NowMicros() const {
  using namespace std::chrono;
  int64_t shift;
  {
    std::lock_guard lock(mu_);
    shift = clockShift_;
  }
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  auto utcUs = duration_cast<microseconds>(now.time_since_epoch()).count();
  // Adds the zone offset and the clock shift, both in seconds times 10^6, to the UTC microseconds.
  return static_cast<uint64_t>(utcUs + (local.tm_gmtoff + shift) * 1000000);
}

void DeviceState::SetClock(int64_t seconds) {
  // Local time is read before locking, so NowSeconds later returns about seconds plus the time
  // elapsed.
  int64_t now = LocalNowSeconds();
  std::lock_guard lock(mu_);
  clockShift_ = seconds - now;
}

SimFaults DeviceState::Faults() const {
  std::lock_guard lock(mu_);
  return faults_;
}

void DeviceState::SetFaults(const SimFaults& f) {
  std::lock_guard lock(mu_);
  faults_ = f;
}

// counter picks which SimFaults member is used. Each true return uses up one injection, and a
// count at or below 0 gives false.
bool DeviceState::TakeInjection(int SimFaults::*counter) {
  std::lock_guard lock(mu_);
  if (faults_.*counter <= 0) return false;
  --(faults_.*counter);
  return true;
}

uint32_t DeviceState::NewSessionId() {
  std::lock_guard lock(mu_);
  // The id is incremented, and 0 is skipped when the counter wraps.
  if (++nextSession_ == 0) ++nextSession_;
  return nextSession_;
}

void DeviceState::Observe(const std::function<void(SimObservations&)>& change) {
  {
    std::lock_guard lock(mu_);
    change(obs_);
  }
  // Notifying after unlocking means woken waiters do not block at once on mu_.
  changed_.notify_all();
}

SimObservations DeviceState::Observations() const {
  std::lock_guard lock(mu_);
  return obs_;
}

bool DeviceState::WaitUntil(const std::function<bool(const SimObservations&)>& done,
                            std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  // Returns true once done holds, or false when the timeout passes with done still false.
  return changed_.wait_for(lock, timeout, [&] { return done(obs_); });
}

}  // namespace kw::sim
