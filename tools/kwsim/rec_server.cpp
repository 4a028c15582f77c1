/*
 * Serves the record files of a folder over fixed-size command packets. Start opens the listener
 * and runs AcceptLoop, which gives each accepted socket a Connection with its own thread. A
 * Connection reads whole packets and answers login, search, open, start and play control. Between
 * reads it sends the frames its RecStreamer says are due. mu_ guards the connection list and the
 * faults and users in config_, while observations go through obs_.Change. The accept thread reaps
 * finished connections each turn; Stop swaps the list out and destroys it, each destructor
 * shutting the socket and joining its thread.
 */
#include "rec_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "fama/cmd_packet.h"
#include "listener.h"
#include "rec_catalogue.h"
#include "rec_streamer.h"
#include "remote/rec_commands.h"
#include "remote/rec_file_request.h"
#include "remote/rec_login.h"
#include "remote/rec_open_reply.h"

namespace kw::sim {
namespace {

using Clock = std::chrono::steady_clock;

// A steady clock, so changing the wall clock never disturbs frame pacing.
uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
          .count());
}

// Frames sent in one go before the requests are looked at again.
constexpr int kFramesPerTurn = 32;
// Cap on one poll, so closing_ and due frames are looked at again at least this often.
constexpr int kIdlePollMs = 100;

}  // namespace

class RecServer::Connection {
 public:
  // The thread starts in the body, after every member including streamer_ is built.
  Connection(RecServer& server, int fd) : server_(server), fd_(fd) {
    thread_ = std::thread([this] { Run(); });
  }
  // Close the descriptor only after the join, so its number cannot be reused while Run still uses
  // it.
  ~Connection() {
    RequestClose();
    thread_.join();
    ::close(fd_);
  }
  void RequestClose() {
    // shutdown wakes a blocked poll or recv and makes further sends fail, which ends Run.
    closing_ = true;
    ::shutdown(fd_, SHUT_RDWR);
  }
  bool Finished() const { return finished_; }

 private:
  void Run() {
    std::vector<uint8_t> in;
    uint8_t buf[8192];
    while (!closing_) {
      RecStreamer::Due due = streamer_.Poll(NowMs());
      pollfd p{fd_, POLLIN, 0};
      // Zero when a frame is due now; otherwise the streamer's wait capped at kIdlePollMs, or
      // kIdlePollMs when it names none.
      const int timeout = due.send          ? 0
                          : due.waitMs >= 0 ? std::min(due.waitMs, kIdlePollMs)
                                            : kIdlePollMs;
      if (::poll(&p, 1, timeout) < 0) break;
      // A hang-up or error also goes to recv, whose 0 or negative result ends the loop.
      if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.insert(in.end(), buf, buf + n);
      }
      bool ok = true;
      // Only whole packets are taken; with 2.5 packets buffered, two are handled and the half
      // waits for more bytes.
      while (ok && in.size() >= fama::CmdPacketLayout::kSize) {
        fama::CmdPacket packet;
        fama::CmdPacket::FromBytes(std::span(in).first(fama::CmdPacketLayout::kSize), packet);
        in.erase(in.begin(), in.begin() + fama::CmdPacketLayout::kSize);
        // A packet that is not a command packet is counted and then ends the connection.
        ok = packet.IsCommandPacket() && Handle(packet);
        if (!packet.IsCommandPacket())
          server_.obs_.Change([](RecServerObservations& o) { ++o.badPackets; });
      }
      // Frames go out after the requests of this read, so a play control that arrived with them
      // applies first.
      if (!ok || !SendDue()) break;
    }
    // Set last; the accept thread then reaps the connection.
    finished_ = true;
  }

  // Blocks in send with no stop check; RequestClose's shutdown is what makes a blocked send fail.
  bool Send(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool Send(const fama::CmdPacket& p) { return Send(p.Bytes()); }

  bool SendDue() {
    for (int i = 0; i < kFramesPerTurn && !closing_; ++i) {
      if (!streamer_.Poll(NowMs()).send) break;
      const recfile::RecordFrame& f = streamer_.Frame();
      if (!Send(f.bytes)) return false;
      // controlsBefore records how many play controls had arrived before this frame, so a test can
      // tell which frames followed a control.
      RecSentFrame sent{f.offset, f.IsVideo(), f.IsKey()};
      const uint64_t skipped = streamer_.SkippedOversized();
      server_.obs_.Change([&](RecServerObservations& o) {
        sent.controlsBefore = o.controls.size();
        o.frames.push_back(sent);
        o.oversizedSkipped = skipped;
      });
      // Advances past the frame only after it was sent and observed.
      streamer_.SentIt();
    }
    return true;
  }

  bool Handle(const fama::CmdPacket& p) {
    const uint32_t code = p.Command();
    server_.obs_.Change([&](RecServerObservations& o) { o.commands.push_back(code); });
    if (code == remote::rec::kLogin) return Login(p);
    // Before login or with a wrong session, commands are recorded but get no answer; the
    // connection stays open.
    if (!loggedIn_ || p.Session() != session_) return true;  // not answered
    switch (code) {
      case remote::rec::kSearch:
        return Search(remote::RecSearchRequest::Parse(p));
      case remote::rec::kOpen:
        return Open(remote::RecFileRequest::Parse(p));
      case remote::rec::kStart: {
        const auto r = remote::RecFileRequest::Parse(p);
        const std::string name = NameOf(r);
        server_.obs_.Change([&](RecServerObservations& o) { o.started.push_back(name); });
        // Start reopens only when the name differs or nothing is open, so a repeated Start keeps
        // the open file.
        if (name != openName_ || !streamer_.IsOpen()) OpenFile(name);
        streamer_.Start(NowMs());
        return true;
      }
      case remote::rec::kPlayCtrl: {
        const auto c = remote::RecPlayCtrl::Parse(p);
        server_.obs_.Change([&](RecServerObservations& o) { o.controls.push_back(c); });
        streamer_.Control(c.code, c.speed, c.position, NowMs());
        return true;
      }
      default:
        return true;
    }
  }

  bool Login(const fama::CmdPacket& p) {
    const auto r = remote::RecLoginRequest::Parse(p);
    bool ok = false;
    {
      std::lock_guard lock(server_.mu_);
      // The refuseLogin fault refuses every user.
      if (!server_.config_.faults.refuseLogin)
        for (const SimUser& u : server_.config_.users)
          ok = ok || (u.name == r.user && u.password == r.password);
    }
    server_.obs_.Change(
        [&](RecServerObservations& o) { ++(ok ? o.loginsAccepted : o.loginsRefused); });
    loggedIn_ = ok;
    // A refused login answers session 0 and also logs out a connection that was logged in.
    session_ = ok ? server_.nextSession_++ : 0;
    return Send(remote::RecLoginReply{session_, ok ? 1u : 0u}.Build());
  }

  bool Search(const remote::RecSearchRequest& s) {
    server_.obs_.Change([&](RecServerObservations& o) { o.searches.push_back(s); });
    RecServerFaults faults;
    {
      std::lock_guard lock(server_.mu_);
      // Faults are copied under the lock; the scan and the sends below run without it.
      faults = server_.config_.faults;
    }
    std::vector<remote::RecFileEntry> list;
    for (const RecCatalogueFile& f : ScanRecords(server_.config_.dir))
      if (MatchesSearch(f, s)) list.push_back(f.entry);
    // announceExtra makes total promise more files than are sent.
    const int total = static_cast<int>(list.size()) + std::max(0, faults.announceExtra);
    const std::size_t per = static_cast<std::size_t>(
        std::clamp<int>(faults.entriesPerPacket, 1, remote::RecSearchLayout::kMaxEntries));
    std::size_t at = 0;
    // The do-while sends one reply with count 0 even when nothing matched.
    do {
      const std::size_t n = std::min(per, list.size() - at);
      const auto part = std::span<const remote::RecFileEntry>(list).subspan(at, n);
      if (!Send(remote::RecSearchReply::Build(total, static_cast<int32_t>(n), part, session_)))
        return false;
      at += n;
    } while (at < list.size());
    return true;
  }

  static std::string NameOf(const remote::RecFileRequest& r) {
    // The name goes through RecFileEntry, so it is read the same way as the names in search
    // replies.
    remote::RecFileEntry e;
    e.name = r.name;
    return e.Name();
  }

  bool OpenFile(const std::string& name) {
    openName_ = name;
    const auto path = ResolveRecordName(server_.config_.dir, name);
    return path && streamer_.Open(*path);
  }

  bool Open(const remote::RecFileRequest& r) {
    const std::string name = NameOf(r);
    server_.obs_.Change([&](RecServerObservations& o) { o.opened.push_back(name); });
    const bool ok = OpenFile(name);
    fama::CmdPacket reply =
        remote::RecOpenReply::Build(ok ? streamer_.Header() : recfile::RecordHeader{}, session_);
    // The result field is set after Build: 1 when the file opened, else 0 with an empty header.
    reply.PutU32(fama::CmdPacketLayout::kResult, ok ? 1 : 0);
    return Send(reply);
  }

  RecServer& server_;
  const int fd_;
  std::thread thread_;
  std::atomic<bool> closing_{false};
  std::atomic<bool> finished_{false};
  bool loggedIn_ = false;
  uint32_t session_ = 0;
  std::string openName_;
  RecStreamer streamer_{server_.config_.unpaced};
};

// With no users configured, three default accounts are used.
RecServer::RecServer(RecServerConfig config) : config_(std::move(config)) {
  if (config_.users.empty())
    config_.users = {{"admin", "admin", 3}, {"operator", "operator", 2}, {"guest", "guest", 1}};
}

RecServer::~RecServer() {
  Stop();
}

bool RecServer::Start() {
  // A server starts once; after Stop, Start is refused.
  if (listenFd_ >= 0 || stopping_) {
    error_ = "already started or stopped";
    return false;
  }
  uint16_t bound = 0;
  listenFd_ = OpenListener(config_.bindAddress, config_.port, &bound, &error_);
  if (listenFd_ < 0) return false;
  port_ = bound;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void RecServer::Stop() {
  // Set first so that AcceptLoop leaves within one 50 ms poll.
  stopping_ = true;
  if (acceptThread_.joinable()) acceptThread_.join();
  std::list<std::unique_ptr<Connection>> closing;
  {
    std::lock_guard lock(mu_);
    // The list is swapped out under the lock and destroyed outside it, since each destructor joins
    // a thread.
    closing.swap(connections_);
  }
  closing.clear();  // each closes and joins its thread
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    listenFd_ = -1;
  }
}

void RecServer::SetFaults(const RecServerFaults& faults) {
  std::lock_guard lock(mu_);
  config_.faults = faults;
}

void RecServer::DropConnections() {
  std::lock_guard lock(mu_);
  // Only asks; each connection ends its thread and is reaped by the accept loop.
  for (auto& c : connections_) c->RequestClose();
}

void RecServer::AcceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    const int r = ::poll(&p, 1, 50);
    std::list<std::unique_ptr<Connection>> finished;
    {
      std::lock_guard lock(mu_);
      // Finished connections are moved out here, and their threads are joined without the lock.
      for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->Finished()) {
          finished.push_back(std::move(*it));
          it = connections_.erase(it);
        } else {
          ++it;
        }
      }
    }
    finished.clear();  // joins outside the lock
    // Reaping runs every turn, even when no connection is waiting.
    if (r <= 0 || !(p.revents & POLLIN)) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      std::lock_guard lock(mu_);
      connections_.push_back(std::make_unique<Connection>(*this, fd));
    }
    // Counts every accepted connection, whether or not it ever logs in.
    obs_.Change([](RecServerObservations& o) { ++o.connectionsTotal; });
  }
}

}  // namespace kw::sim
