#pragma once
// The LAN search responders of the simulated devices. A family-A device joins
// 239.255.255.250 on port 1900 and answers the 1460-byte search request (code 2001)
// with its DevInfo and NetCfg; a family-B device joins 224.11.11.11 on port 10001 and
// answers the TC2Head search request (command 1) with the 112-byte reply. Replies go
// straight back to the requester's address and port (unicast), so a client bound to
// one local address receives them as well as one bound to any.
//
// The address a device reports is written into its own records when the responder is
// made (the family-A NetCfg IP, the family-B Net block IP), so the configuration the
// device serves agrees with what the search says. Multicast stays on the host only in
// a private network namespace (see docs/lan-search.md); the tests run there.
//
// Threads: requests are answered on the responder's receive thread; Answered() and
// LastRequester() may be read from any thread. The device must outlive its responder.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "remote/my_udp.h"

namespace kw::sim {

class SimDevice;
class SimDeviceB;

class LanSearchResponder {
 public:
  // The device (started) reports ip (a dotted address) and its port from now on.
  LanSearchResponder(SimDevice& device, const std::string& ip);
  LanSearchResponder(SimDeviceB& device, const std::string& ip);
  ~LanSearchResponder();
  LanSearchResponder(const LanSearchResponder&) = delete;
  LanSearchResponder& operator=(const LanSearchResponder&) = delete;

  // Opens the socket and joins the group; false with the reason when that fails.
  bool Start(std::string& error);
  // Requests answered so far.
  int Answered() const { return answered_.load(); }
  // "ip:port" the last request came from ("" before the first).
  std::string LastRequester() const;

 private:
  void OnRequest(std::span<const uint8_t> d, const std::string& fromIp, uint16_t fromPort);

  SimDevice* a_ = nullptr;
  SimDeviceB* b_ = nullptr;
  std::string ip_;
  std::atomic<int> answered_{0};
  mutable std::mutex mu_;  // lastRequester_
  std::string lastRequester_;
  remote::TMyUDP udp_;
};

}  // namespace kw::sim
