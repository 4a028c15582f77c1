#pragma once
// TMyUDP: a UDP socket component with multicast, used by the LAN search (which joins a
// group and receives replies) and by talk (which only sends).
//
// Setting Active to true opens the socket: create, address reuse, bind to
// LocalIP:Port, and, when the bind worked, join MultiCastIP (unless empty), apply TTL
// and Loop, and start the receive thread. A failing step reports OnError with its errno
// value; a failed bind also closes the socket again, and Active stays true with no
// socket (Send then returns 0) until the component is deactivated. Setting Active to
// false closes the socket, which ends the group membership. MultiCastIP, LocalIP and
// Port take effect at the next activation; TTL and Loop at once.
//
// Threads: every member may be called from any thread. Each activation starts one
// receive thread, which waits for datagrams (8192-byte buffer) and calls OnRecvData for
// each one; the receive handling of all threads of one component is serialised by one
// mutex, which is the only lock held during OnRecvData (the component's own state is
// not locked then, so the handler may use every member, deactivate the component or
// destroy it). A receive that fails, or a datagram longer than the buffer (EMSGSIZE),
// reports OnError on the receive thread and never reaches OnRecvData. OnError also runs
// on the thread of the call that failed (activation, TTL, Loop, Send), with no lock held.
// Deactivating (or destroying) from another thread stops and joins the receive thread,
// so no handler runs after it returns: do not do it while holding a lock the handlers
// take. Deactivating from inside OnRecvData never joins the calling thread: the thread
// ends after the handler returns and is joined on the teardown thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

namespace kw::remote {

class TMyUDP {
 public:
  // errno value of the failing socket call.
  using TOnErrorEvent = std::function<void(int errorCode)>;
  // One received datagram (valid during the call) and its sender.
  using TOnRecvDataEvent = std::function<void(std::span<const uint8_t> buf,
                                              const std::string& fromIp, uint16_t fromPort)>;

  static constexpr std::size_t kRecvBufferSize = 8192;

  TMyUDP();
  ~TMyUDP();
  TMyUDP(const TMyUDP&) = delete;
  TMyUDP& operator=(const TMyUDP&) = delete;

  bool Active() const;
  void SetActive(bool active);
  // True while a socket is open (Active and the bind worked).
  bool HasSocket() const;

  std::string MultiCastIP() const;
  void SetMultiCastIP(const std::string& group);
  std::string LocalIP() const;
  void SetLocalIP(const std::string& ip);
  uint16_t Port() const;
  void SetPort(uint16_t port);
  bool Loop() const;
  void SetLoop(bool loop);
  unsigned TTL() const;
  // Only 0, 1, 32, 64 and 255 are taken; other values leave TTL unchanged.
  void SetTTL(unsigned ttl);

  void SetOnError(TOnErrorEvent handler);
  void SetOnRecvData(TOnRecvDataEvent handler);

  // Sends data as one datagram to host:port (host: a dotted IPv4 address). Returns the bytes sent,
  // 0 when no socket is open, -1 when the send failed (reported through OnError).
  long Send(std::span<const uint8_t> data, uint16_t port, const std::string& host);

 private:
  struct Handlers;
  struct Receiver;

  void ReportErrors(const int* codes, int count) const;

  mutable std::mutex mu_;  // the properties, receiver_ and thread_
  bool active_ = false;
  std::string multiCastIP_ = "224.0.0.1";
  std::string localIP_ = "0.0.0.0";
  uint16_t port_ = 65535;
  bool loop_ = false;
  unsigned ttl_ = 32;
  std::shared_ptr<Handlers> handlers_;  // shared with the receive threads
  std::shared_ptr<Receiver> receiver_;  // the open socket, while there is one
  std::thread thread_;                  // receive thread of receiver_
};

}  // namespace kw::remote
