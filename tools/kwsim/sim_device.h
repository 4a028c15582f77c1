#pragma once
// A simulated family-A device on a loopback TCP port, for tests and demonstrations.
//
// Threads: the accept thread takes new connections and reaps finished ones; each
// connection runs its own thread (SimConnection). Every public member may be called
// from any thread; mu_ guards the connection list. Stop() and the destructor close
// every connection and join every thread; all waits inside are bounded.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "sim_config.h"

namespace kw::sim {

class DeviceState;
class CommandHandler;
class SimConnection;
class TalkReceiver;

class SimDevice {
 public:
  explicit SimDevice(SimConfig config);
  ~SimDevice();
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  // Builds the image, opens the frame source once to learn its format, and listens.
  // false with LastError() set when any of that fails. Start after Stop is refused.
  bool Start();
  const std::string& LastError() const { return error_; }
  int Port() const { return port_; }
  // Whether the device serves a sub-stream (known after Start; see SimConfig).
  bool HasSubStream() const { return started_ && config_.subSourceFactory != nullptr; }
  void Stop();

  // An alarm (command 1020) with the device time, to the connections AlarmRoute names;
  // how many connections it was queued for.
  int PushAlarm(int type, int channel, int flag);
  // An alarm-cleared notice (command 1021) on the same route; how many connections.
  int PushAlarmCleared(int channel);

  void SetFaults(const SimFaults& faults);
  SimFaults Faults() const;

  SimObservations Observations() const;
  // Waits until done(observations) holds or the time-out passes; true when it held.
  bool WaitFor(const std::function<bool(const SimObservations&)>& done,
               std::chrono::milliseconds timeout) const;

  std::vector<uint8_t> Image() const;
  bool PatchImage(std::size_t offset, std::span<const uint8_t> bytes);
  // Closes every client connection, as a reboot does.
  void DropConnections();
  int ConnectionCount() const;

 private:
  class Services;
  void AcceptLoop();
  int Route(std::vector<uint8_t> unit);  // the number of connections it was queued for

  SimConfig config_;
  std::string error_;
  int port_ = 0;
  int listenFd_ = -1;
  bool started_ = false;
  std::atomic<bool> stopping_{false};
  std::unique_ptr<DeviceState> state_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<CommandHandler> handler_;
  std::unique_ptr<TalkReceiver> talk_;
  std::thread acceptThread_;
  mutable std::mutex mu_;
  std::list<std::unique_ptr<SimConnection>> connections_;
};

}  // namespace kw::sim
