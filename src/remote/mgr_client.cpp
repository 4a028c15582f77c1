/*
 * Runs the management client on its one thread: Connect hands a job with a promise to the thread,
 * and Run drains jobs, then either waits for data while connected or makes a reconnect attempt
 * each tick while not. Sends from other threads and the thread's socket replacement both take
 * sendMu_, so a send never meets a half-replaced socket. Received bytes go through the packet
 * reader, and configuration payloads are copied out and delivered after the feed. Close sets
 * stopping_, signals both wake events and joins.
 */
#include "remote/mgr_client.h"

#include <array>
#include <chrono>
#include <exception>
#include <future>
#include <optional>
#include <vector>

#include "platform/host_addresses.h"
#include "platform/library_thread.h"
#include "platform/log.h"
#include "remote/mgr_requests.h"
#include "remote/svr_cfg.h"
#include "stream/le_bytes.h"

namespace kw::remote {

using Clock = std::chrono::steady_clock;

TCSktVS::TCSktVS(TOnMgr_SvrCfg callback, int userCustom)
    : callback_(callback), userCustom_(userCustom) {
  // mu_ is held while the thread starts, so Run, which first takes mu_, only goes on once
  // threadId_ is written; OnClientThread reads it without a lock.
  std::lock_guard lock(mu_);
  thread_ = std::thread([this] { Run(); });
  threadId_ = thread_.get_id();
}

TCSktVS::~TCSktVS() {
  Close();
}

void TCSktVS::BeginClose() {
  callbacksOn_ = false;
}

void TCSktVS::Close() {
  BeginClose();
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wakeCv_.notify_all();
  wake_.Signal();
  stop_.Signal();
  // On the client thread, as when Close runs from inside the callback, the join is skipped because
  // a thread cannot join itself; joinable also makes a second Close, such as the destructor after
  // an explicit Close, do nothing.
  if (thread_.joinable() && !OnClientThread()) thread_.join();
}

bool TCSktVS::Connect(const std::string& user, const std::string& password, const std::string& host,
                      int port, int clientId) {
  Server server{user, password, host, port, clientId};
  // Queuing here would make the client thread wait on its own future, so a Connect from the
  // callback runs in place.
  if (OnClientThread()) return DoConnect(server);
  auto result = std::make_shared<std::promise<bool>>();
  std::future<bool> future = result->get_future();
  {
    std::lock_guard lock(mu_);
    // Once stopping, Run's final drain may already have run, so a job queued now would never be
    // answered.
    if (stopping_) return false;
    jobs_.push_back({std::move(server), [result](bool ok) { result->set_value(ok); }});
  }
  wakeCv_.notify_all();
  // Both wake-ups are needed: wakeCv_ ends the idle wait_until, and wake_ ends the socket wait
  // while connected.
  wake_.Signal();
  // The job ends within the connect and login time-outs, and at once on Close (which
  // also answers every job still queued).
  return future.get();
}

bool TCSktVS::GetCfg() {
  int clientId = 0;
  {
    std::lock_guard lock(mu_);
    clientId = server_.clientId;
  }
  if (!connected_) return false;
  return Send(MgrCfgRequest(clientId).Bytes());
}

bool TCSktVS::SendPkt(std::span<const uint8_t> bytes) {
  // An empty span is refused without touching the socket.
  return !bytes.empty() && Send(bytes);
}

bool TCSktVS::Send(std::span<const uint8_t> bytes) {
  std::lock_guard lock(sendMu_);
  if (!connected_ || !sock_.IsOpen()) return false;
  // sendMu_ is held for the whole send, so the client thread cannot replace or close sock_
  // meanwhile; stop_ lets Close cancel a send stuck on a full buffer.
  return sock_.SendAll(bytes, kSendTimeoutMs, bytes.size(), &stop_);
}

void TCSktVS::CloseSocket() {
  std::lock_guard lock(sendMu_);
  connected_ = false;
  sock_.Close();
}

void TCSktVS::Run() {
  MarkLibraryThread();
  {
    std::lock_guard lock(mu_);  // threadId_ is written
  }
  // The first reconnect attempt comes one tick after start, not at once.
  Clock::time_point nextTick = Clock::now() + std::chrono::milliseconds(kTickMs);
  while (RunJobs()) {
    if (connected_) {
      // wake_ cuts this wait short, so a queued job or Close is handled without waiting up to
      // kTickMs.
      switch (sock_.WaitReadable(kTickMs, &wake_)) {
        case platform::WaitResult::Ready:
          ReadSome();
          break;
        case platform::WaitResult::Error:
          CloseSocket();
          break;
        default:
          break;
      }
      // After a lost connection the next attempt is a full tick away, so a server that drops at
      // once is not retried in a tight loop.
      if (!connected_) nextTick = Clock::now() + std::chrono::milliseconds(kTickMs);
      continue;
    }
    if (Clock::now() >= nextTick) {
      bool hostSet = false;
      {
        std::lock_guard lock(mu_);
        hostSet = hostSet_;
      }
      // The attempt runs without mu_ because it can block for the connect and login time-outs.
      if (hostSet) ConnectAndLogin(LogLevel::Info);
      nextTick = Clock::now() + std::chrono::milliseconds(kTickMs);
      continue;
    }
    std::unique_lock lock(mu_);
    // The predicate covers spurious wake-ups and a notify sent before this wait began.
    wakeCv_.wait_until(lock, nextTick, [this] { return stopping_ || !jobs_.empty(); });
  }
  CloseSocket();
  // Jobs that came in while stopping get their answer: not connected.
  std::deque<ConnectJob> left;
  {
    std::lock_guard lock(mu_);
    left.swap(jobs_);
  }
  // Each left job is answered false outside mu_, so no Connect caller waits forever.
  for (ConnectJob& job : left) job.done(false);
}

bool TCSktVS::RunJobs() {
  for (;;) {
    // wake_ is cleared before the queue is checked, so a job queued after the check leaves wake_
    // set and ends the next socket wait.
    wake_.Clear();
    ConnectJob job;
    {
      std::lock_guard lock(mu_);
      if (stopping_) return false;
      if (jobs_.empty()) return true;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    bool ok = false;
    try {
      // An exception still ends in job.done(false), so the caller's future.get returns.
      ok = DoConnect(job.server);
    } catch (const std::exception& e) {
      Log(LogLevel::Error, DeviceContext(job.server.host, job.server.port),
          LogText({"management client connect: ", e.what()}));
    }
    job.done(ok);
  }
}

bool TCSktVS::DoConnect(const Server& server) {
  {
    std::lock_guard lock(mu_);
    server_ = server;
    // An empty host turns the reconnect tick off.
    hostSet_ = !server.host.empty();
  }
  CloseSocket();
  return ConnectAndLogin(LogLevel::Warning);
}

bool TCSktVS::ConnectAndLogin(LogLevel failLevel) {
  Server server;
  {
    std::lock_guard lock(mu_);
    server = server_;
  }
  // A half packet from the old stream is forgotten, since a new connection starts with a marker.
  reader_.Reset();
  CloseSocket();
  const LogContext context = DeviceContext(server.host, server.port);
  // A bad host or port fails without a log, e.g. port 0 or 70000.
  if (server.host.empty() || server.port <= 0 || server.port > 65535) return false;
  const std::optional<std::string> ip = platform::ResolveIPv4(server.host);
  if (!ip) {
    Log(failLevel, context, "management server: the host name does not resolve");
    return false;
  }
  platform::TcpSocket sock;
  const platform::ConnectResult r =
      sock.Connect(*ip, static_cast<uint16_t>(server.port), kConnectTimeoutMs, &stop_);
  if (r != platform::ConnectResult::Connected) {
    if (r != platform::ConnectResult::Cancelled)
      Log(failLevel, context,
          r == platform::ConnectResult::Refused ? "management server: connection refused"
          : r == platform::ConnectResult::TimedOut
              ? "management server: no connection within the time-out"
              : "management server: cannot connect");
    return false;
  }
  {
    std::lock_guard lock(sendMu_);
    // GetCfg and SendPkt see either no connection or the whole new one.
    sock_ = std::move(sock);
    connected_ = true;
  }
  // ReadSome compares connection_ to notice that a callback reconnected while packets of the old
  // connection were still waiting.
  ++connection_;
  if (Login(server)) return true;
  Log(failLevel, context, "management server: login refused or not answered");
  CloseSocket();
  return false;
}

bool TCSktVS::Login(const Server& server) {
  const fama::CmdPacket request = MgrLoginRequest(server.clientId, server.user, server.password,
                                                  platform::HostNameIPv4Addresses());
  if (!Send(request.Bytes())) return false;
  // The reply is read here, past the packet reader, which starts afresh after it.
  std::array<uint8_t, fama::CmdPacketLayout::kSize> bytes{};
  if (!sock_.ReadExact(bytes, kLoginTimeoutMs, &stop_)) return false;
  fama::CmdPacket reply;
  return fama::CmdPacket::FromBytes(bytes, reply) && MgrLoginAccepted(reply);
}

void TCSktVS::ReadSome() {
  std::array<uint8_t, 16384> buf;
  const platform::RecvResult r = sock_.Recv(buf);
  // WouldBlock keeps the connection; any other non-data result closes it.
  if (r.kind == platform::RecvResult::WouldBlock) return;
  if (r.kind != platform::RecvResult::Data) {
    CloseSocket();
    reader_.Reset();
    return;
  }
  // Configuration packets are kept out of the reader first and handed on after it, so a
  // callback that reconnects or closes never meets a reader in the middle of a feed.
  std::vector<std::vector<uint8_t>> packets;
  reader_.Feed(std::span<const uint8_t>(buf.data(), r.bytes), [&](std::span<const uint8_t> p) {
    // Only configuration packets are kept, and only when a callback is set; the copy starts after
    // the 8-byte head.
    if (stream::LoadU32(p, 0) == kMgrMarkerCfg && callback_)
      packets.emplace_back(p.begin() + MgrPacketReader::kHeadSize, p.end());
  });
  const uint64_t connection = connection_;
  for (const std::vector<uint8_t>& payload : packets) {
    // A callback that calls Connect bumps connection_, and BeginClose clears callbacksOn_; either
    // one drops the rest of this batch.
    if (connection != connection_ || !callbacksOn_) break;
    Deliver(payload);
  }
}

void TCSktVS::Deliver(std::span<const uint8_t> payload) {
  SvrCfgHolder cfg;
  // Any parse failure is logged as out of memory, and the packet is dropped.
  if (!ParseSvrCfg(payload, cfg.Get()).ok) {
    Log(LogLevel::Error, LogContext{}, "management server configuration: out of memory");
    return;
  }
  try {
    // Exceptions from the callback are logged and swallowed, so the client thread keeps running.
    callback_(userCustom_, &cfg.Get());
  } catch (...) {
    LogCaught(LogContext{}, "management server configuration callback");
  }
}

}  // namespace kw::remote
