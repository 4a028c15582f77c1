#pragma once
// TCSktVS: the management server client. It logs in to the server, asks it for its
// configuration, hands each configuration packet to the application's callback as a
// TSvrCfg record, and keeps itself connected: once a server has been set, every second
// while not connected it connects and logs in again.
//
// Threads: the client owns one thread (the client thread). It does every blocking step
// and all reading: Connect requests (handed over by the calling thread, which waits for
// the result; a Connect from inside the callback runs in place), the one-second
// reconnect tick, the receive loop feeding the packet reader, and the callback, which
// runs with no lock of the client held. GetCfg and SendPkt send from the calling thread
// under the send lock; the client thread takes the same lock to replace or close the
// socket. No wait is unbounded: the connect ends after kConnectTimeoutMs, the login reply
// after kLoginTimeoutMs, a send after kSendTimeoutMs, and Close cancels all of them.
//
// Ownership: the client owns its socket, packet reader and thread. Close (also run by
// the destructor) stops the thread and joins it; it must not run on the client thread
// (a client freed from its own callback is closed on the library's teardown thread after
// the callback returns; BeginClose stops the callbacks at once).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "kwsdk/kwsdk.h"
#include "platform/log.h"
#include "platform/tcp_socket.h"
#include "platform/wake_event.h"
#include "remote/mgr_packet_reader.h"

namespace kw::remote {

class TCSktVS {
 public:
  static constexpr int kConnectTimeoutMs = 2000;
  static constexpr int kLoginTimeoutMs = 3000;
  static constexpr int kSendTimeoutMs = 3000;
  static constexpr int kTickMs = 1000;

  TCSktVS(TOnMgr_SvrCfg callback, int userCustom);
  ~TCSktVS();
  TCSktVS(const TCSktVS&) = delete;
  TCSktVS& operator=(const TCSktVS&) = delete;

  // Stores the arguments, closes an open connection, connects and logs in: true when
  // logged in. A refused login closes the connection again.
  bool Connect(const std::string& user, const std::string& password, const std::string& host,
               int port, int clientId);
  bool IsConn() const { return connected_.load(); }
  // Sends the configuration request; false when not connected (nothing is sent).
  bool GetCfg();
  // Sends the bytes as they are; true when connected and all of them went out.
  bool SendPkt(std::span<const uint8_t> bytes);

  // No callback runs after this returns (except one already running). Any thread.
  void BeginClose();
  // Stops the thread and joins it, closing the connection. Not on the client thread.
  void Close();

 private:
  struct Server {
    std::string user, password, host;
    int port = 0;
    int clientId = 0;
  };
  struct ConnectJob {
    Server server;
    std::function<void(bool)> done;
  };

  void Run();
  bool RunJobs();  // false once stopping
  bool DoConnect(const Server& server);
  // A failure is logged at failLevel (the reconnect tick logs less loudly).
  bool ConnectAndLogin(LogLevel failLevel);
  bool Login(const Server& server);
  void ReadSome();
  void Deliver(std::span<const uint8_t> payload);
  void CloseSocket();
  bool Send(std::span<const uint8_t> bytes);
  bool OnClientThread() const { return std::this_thread::get_id() == threadId_; }

  const TOnMgr_SvrCfg callback_;
  const int userCustom_;

  mutable std::mutex mu_;  // guards server_, hostSet_, jobs_, stopping_
  std::condition_variable wakeCv_;
  Server server_;
  bool hostSet_ = false;
  std::deque<ConnectJob> jobs_;
  bool stopping_ = false;

  std::atomic<bool> connected_{false};
  std::atomic<bool> callbacksOn_{true};
  platform::WakeEvent wake_;  // a job or Close: ends the receive wait
  platform::WakeEvent stop_;  // Close: cancels connects, logins and sends

  std::mutex sendMu_;         // orders sends against replacing and closing sock_
  platform::TcpSocket sock_;  // read only on the client thread
  MgrPacketReader reader_;    // client thread only
  uint64_t connection_ = 0;   // client thread only: bumped for every new connection

  std::thread thread_;
  std::thread::id threadId_;
};

}  // namespace kw::remote
