#pragma once
// A simulated family-B device on two loopback TCP ports: the device port P (command,
// video and audio connections) and the parameter port P + 1 (one request sequence per
// connection), for tests and demonstrations.
//
// Threads: the accept thread takes the connections of both ports and reaps finished
// ones; each connection runs its own thread. Every public member may be called from any
// thread. Stop() and the destructor close every connection and join every thread; all
// waits inside are bounded or end when the device stops.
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

#include "block_store.h"
#include "sim_config_b.h"
#include "watched.h"

namespace kw::sim {

class SimDeviceB {
 public:
  explicit SimDeviceB(SimConfigB config);
  ~SimDeviceB();
  SimDeviceB(const SimDeviceB&) = delete;
  SimDeviceB& operator=(const SimDeviceB&) = delete;

  // Opens the frame source once to learn the picture size, seeds the blocks and
  // listens on both ports; false with LastError() set when any of that fails.
  bool Start();
  const std::string& LastError() const { return error_; }
  int Port() const { return port_; }
  int ParamPort() const { return port_ + 1; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void Stop();

  // An alarm notification (command 12, sub-code kind) to every logged-in command
  // connection; how many it was queued for.
  int PushAlarm(uint16_t kind);

  // Takes effect before it returns (the parameter port is closed or open again).
  void SetFaults(const SimFaultsB& faults);
  SimFaultsB Faults() const { return faults_.Get(); }

  SimObservationsB Observations() const { return obs_.Get(); }
  bool WaitFor(const std::function<bool(const SimObservationsB&)>& done,
               std::chrono::milliseconds timeout) const {
    return obs_.WaitUntil(done, timeout);
  }

  std::vector<uint8_t> Block(uint16_t command) const;
  bool PatchBlock(uint16_t command, std::size_t offset, std::span<const uint8_t> bytes);
  // The device clock runs this many seconds ahead of local time (behind when negative).
  void SetClockOffset(int64_t seconds) { clockOffset_ = seconds; }
  int64_t ClockOffset() const { return clockOffset_; }
  // Closes every connection of the device port, as a reboot does.
  void DropConnections();

 private:
  struct Conn;
  bool Listen();
  void AcceptLoop();
  void SyncParamListener();
  void Serve(Conn& c, bool paramPort);
  void ServeCommand(Conn& c, std::span<const uint8_t> credentials);
  void ServeStream(Conn& c, std::span<const uint8_t> request);
  void ServeParam(Conn& c);
  // The answer to one parameter request: header and payload; with a cut, only the
  // first `send` bytes go out and the connection closes. A reboot closes the device
  // port's connections after the answer went out.
  struct ParamAnswer {
    std::vector<uint8_t> bytes;
    std::size_t send = 0;
    bool close = false;
    bool reboot = false;
  };
  ParamAnswer AnswerParam(std::span<const uint8_t, 88> head, std::span<const uint8_t> payload);
  bool Take(int SimFaultsB::*counter);

  SimConfigB config_;
  std::string error_;
  int port_ = 0;
  int width_ = 0, height_ = 0;
  int deviceFd_ = -1;
  int paramFd_ = -1;  // -1 while refuseParam holds
  bool started_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<int64_t> clockOffset_{0};
  std::unique_ptr<BlockStore> blocks_;
  Watched<SimFaultsB> faults_;
  Watched<SimObservationsB> obs_;
  Watched<bool> paramListening_;
  std::thread acceptThread_;
  mutable std::mutex mu_;  // guards connections_, sessions_, nextSession_
  std::list<std::unique_ptr<Conn>> connections_;
  std::map<uint32_t, bool> sessions_;  // logged-in session: its transmission started
  uint32_t nextSession_ = 0;
};

}  // namespace kw::sim
