#pragma once
// A simulated record server: serves the record files under a folder (rec_catalogue.h)
// to record clients over 1460-byte command packets: login against the device's users,
// search with the list sent over as many reply packets as it needs, open (the file's
// header), start (the file's frames, rec_streamer.h) and play control. It keeps every
// request it received, for tests.
//
// Threads: the accept thread takes connections and reaps finished ones; each
// connection runs its own thread, which reads its requests and sends everything on it.
// Every public member may be called from any thread. Stop and the destructor close every
// connection (a shutdown wakes a thread blocked in a send) and join every thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remote/rec_play_ctrl.h"
#include "remote/rec_search.h"
#include "sim_config.h"
#include "watched.h"

namespace kw::sim {

struct RecServerFaults {
  bool refuseLogin = false;
  // Announce this many entries more than the search sends (the rest never comes).
  int announceExtra = 0;
  // Entries a search reply packet carries, 1 to 17 (small values force paging).
  int entriesPerPacket = 17;
};

struct RecServerConfig {
  std::string bindAddress = "127.0.0.1";
  uint16_t port = 0;           // 0: a free one
  std::string dir;             // the folder whose .ra2 files are served
  std::vector<SimUser> users;  // empty: admin/admin, operator/operator, guest/guest
  bool unpaced = false;        // frames as fast as the connection takes them
  RecServerFaults faults;
};

struct RecSentFrame {
  uint64_t offset = 0;  // in the file
  bool video = false;
  bool key = false;
  std::size_t controlsBefore = 0;  // play-control requests received before it was sent
};

struct RecServerObservations {
  std::vector<uint32_t> commands;  // every request's code, in order of arrival
  int loginsAccepted = 0;
  int loginsRefused = 0;
  std::vector<remote::RecSearchRequest> searches;
  std::vector<std::string> opened;   // names of open requests
  std::vector<std::string> started;  // names of start requests
  std::vector<remote::RecPlayCtrl> controls;
  std::vector<RecSentFrame> frames;  // every frame sent, in order
  uint64_t oversizedSkipped = 0;
  int connectionsTotal = 0;
  int badPackets = 0;  // data that was not a command packet (the connection was closed)
};

class RecServer {
 public:
  explicit RecServer(RecServerConfig config);
  ~RecServer();
  RecServer(const RecServer&) = delete;
  RecServer& operator=(const RecServer&) = delete;

  bool Start();
  const std::string& LastError() const { return error_; }
  int Port() const { return port_; }
  void Stop();

  void SetFaults(const RecServerFaults& faults);
  RecServerObservations Observations() const { return obs_.Get(); }
  bool WaitFor(const std::function<bool(const RecServerObservations&)>& done,
               std::chrono::milliseconds timeout) const {
    return obs_.WaitUntil(done, timeout);
  }
  // Closes every client connection.
  void DropConnections();

 private:
  class Connection;
  void AcceptLoop();

  RecServerConfig config_;
  std::string error_;
  int port_ = 0;
  int listenFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<uint32_t> nextSession_{0x5EC0001};
  mutable std::mutex mu_;  // guards connections_ and config_.faults
  std::list<std::unique_ptr<Connection>> connections_;
  Watched<RecServerObservations> obs_;
  std::thread acceptThread_;
};

}  // namespace kw::sim
