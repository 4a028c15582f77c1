#pragma once
// What all connections of the simulated device share: the configuration image, the
// device clock, the fault switches and the observations that tests read.
//
// Threads: any thread may call any member; mu_ guards every field, and changed_ is
// signalled after every change of the observations so waiters wake at once.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "sim_config.h"

namespace kw::sim {

class DeviceState {
 public:
  explicit DeviceState(std::vector<uint8_t> image);

  std::vector<uint8_t> Image() const;
  // Copies out.size() bytes at offset; false outside the image.
  bool Read(std::size_t offset, std::span<uint8_t> out) const;
  bool Write(std::size_t offset, std::span<const uint8_t> in);
  // Back to the image the device started with.
  void RestoreDefaults();

  // The device clock: local wall-clock time plus what the last time set moved it by.
  int64_t NowSeconds() const;
  uint64_t NowMicros() const;
  void SetClock(int64_t seconds);

  SimFaults Faults() const;
  void SetFaults(const SimFaults& f);
  // Counts one injection of a one-shot fault down; true when one was due.
  bool TakeInjection(int SimFaults::*counter);

  uint32_t NewSessionId();

  void Observe(const std::function<void(SimObservations&)>& change);
  SimObservations Observations() const;
  bool WaitUntil(const std::function<bool(const SimObservations&)>& done,
                 std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::vector<uint8_t> image_;
  const std::vector<uint8_t> defaults_;
  int64_t clockShift_ = 0;
  SimFaults faults_;
  SimObservations obs_;
  uint32_t nextSession_;
};

}  // namespace kw::sim
