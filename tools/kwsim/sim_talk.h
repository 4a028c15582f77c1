#pragma once
// Talk on the simulated family-A device: the sound a client sends to the device's data
// port, as talk packets on a TCP connection (whose first unit is a talk packet) or as
// UDP datagrams on the same port number. Every packet is checked (marker, at most 4096
// sound bytes, its length); good ones go into the observations (the sound bytes in
// arrival order, and each packet's address text, port and transport) and, when a file
// was named, are appended to it.
//
// Threads: the UDP thread receives datagrams; connection threads hand in TCP packets.
// Accept may be called from any thread; file_mu_ orders the appends.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "device_state.h"
#include "remote/talk_packet.h"

namespace kw::sim {

class TalkReceiver {
 public:
  TalkReceiver(DeviceState& state, std::string outPath);
  ~TalkReceiver();
  TalkReceiver(const TalkReceiver&) = delete;
  TalkReceiver& operator=(const TalkReceiver&) = delete;

  // Opens the output file (when one was named): false with *error set when it fails.
  // Then opens the UDP socket on address:port and starts the UDP thread; when that
  // fails, *udpError tells why and talk goes on over TCP only.
  bool Start(const std::string& address, uint16_t port, std::string* error, std::string* udpError);
  void Stop();

  // One talk packet (exactly its bytes), from a TCP connection or a datagram. false
  // when it is not a good packet (counted as bad).
  bool Accept(std::span<const uint8_t> packet, bool udp);
  // A TCP talk connection opened or ended.
  void ConnectionOpened();
  void ConnectionClosed();

 private:
  void UdpLoop();

  DeviceState& state_;
  const std::string outPath_;
  std::mutex file_mu_;
  std::FILE* out_ = nullptr;
  int udpFd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread udpThread_;
};

}  // namespace kw::sim
