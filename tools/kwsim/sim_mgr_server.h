#pragma once
// The simulated management server: takes logins (request 1) checked against the
// simulator's users, and answers a configuration request (request 2) of a logged-in
// client with the configuration packet (marker 0x99999999, length, the serialised
// record). A refused login is answered with result 0 and the connection is closed.
//
// For tests it keeps every login it got and can drop all its clients at once.
//
// Threads: one accept thread and one thread per client, all joined by Stop (and the
// destructor). Every member may be called from any thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim_config.h"

namespace kw::sim {

struct MgrServerConfig {
  std::string bindAddress = "127.0.0.1";
  uint16_t port = 0;  // 0: a free one
  std::vector<SimUser> users;
  std::vector<uint8_t> cfgPayload;  // the serialised record sent for request 2
};

// One login request as the server got it.
struct MgrLogin {
  int clientId = 0;
  std::string user, password;
  std::string addresses;  // the text at offset 64
  bool accepted = false;
};

class SimMgrServer {
 public:
  explicit SimMgrServer(MgrServerConfig config);
  ~SimMgrServer();
  SimMgrServer(const SimMgrServer&) = delete;
  SimMgrServer& operator=(const SimMgrServer&) = delete;

  bool Start();
  void Stop();
  uint16_t Port() const { return port_; }
  const std::string& LastError() const { return error_; }

  // Closes every client connection (the clients see the server drop them).
  void DropClients();
  std::vector<MgrLogin> Logins() const;
  // Waits up to timeoutMs until at least n logins came; false when they did not.
  bool WaitLogins(std::size_t n, int timeoutMs) const;
  // Configuration requests answered, and the raw requests of other codes seen.
  int CfgRequests() const;
  int OtherRequests() const;
  int Clients() const;

 private:
  struct Client {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  void AcceptLoop();
  void Serve(Client& c);
  void Reap(bool all);

  const MgrServerConfig config_;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::string error_;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;

  mutable std::mutex mu_;  // guards everything below
  mutable std::condition_variable changed_;
  std::vector<std::unique_ptr<Client>> clients_;
  std::vector<MgrLogin> logins_;
  int cfgRequests_ = 0;
  int otherRequests_ = 0;
};

// A small record for a server that was given none: two first-list entries (the first
// with its block), two second-list entries and one third-list entry with two
// sub-entries; every byte a pattern of its place.
std::vector<uint8_t> SampleMgrCfgPayload();

// Reads a record in its JSON form (see remote/svr_cfg_json.h) and serialises it into
// payload; false with error set when the file cannot be read or is not of that form.
bool LoadMgrCfgFile(const std::string& path, std::vector<uint8_t>& payload, std::string& error);

}  // namespace kw::sim
