/*
 * Runs the simulated management server: an accept thread polls the listening socket and starts one
 * thread per connection, each reading fixed-size command packets and answering logins and
 * configuration requests. Everything the client threads report (logins, counters, the client list)
 * lives under mu_, and changed_ wakes WaitLogins after each login or configuration request.
 * Finished clients mark themselves done and are joined by Reap, which the accept loop calls
 * whenever a poll times out and Stop calls for all of them. Stop must run before the object goes
 * away, which the destructor ensures.
 */
#include "sim_mgr_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "fama/cmd_packet.h"
#include "fama/text_field.h"
#include "listener.h"
#include "remote/mgr_packet_reader.h"
#include "remote/mgr_requests.h"
#include "remote/svr_cfg.h"
#include "remote/svr_cfg_json.h"
#include "stream/le_bytes.h"

namespace kw::sim {
namespace {

using fama::CmdPacket;
using fama::CmdPacketLayout;
using remote::MgrCommand;
using L = remote::MgrRequestLayout;

// Upper bound on how long the accept and client threads take to notice stopping_.
constexpr int kPollMs = 100;

bool SendAll(int fd, std::span<const uint8_t> b) {
  while (!b.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE; partial
    // sends continue from where they stopped, and a return of 0 or an error ends the whole send as
    // false.
    const ssize_t n = ::send(fd, b.data(), b.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    b = b.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

SimMgrServer::SimMgrServer(MgrServerConfig config) : config_(std::move(config)) {}

SimMgrServer::~SimMgrServer() {
  Stop();
}

bool SimMgrServer::Start() {
  // OpenListener fills port_ with the port actually bound, which is what Port() reports when the
  // config asked for 0.
  listenFd_ = OpenListener(config_.bindAddress, config_.port, &port_, &error_);
  if (listenFd_ < 0) return false;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void SimMgrServer::Stop() {
  // Order matters: the accept thread is joined first so no client can be added, then the listener
  // closes, the remaining clients are shut down so their recv returns, and Reap(true) joins every
  // client thread. A second call, as from the destructor, finds nothing left to join or close.
  stopping_ = true;
  if (acceptThread_.joinable()) acceptThread_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  DropClients();
  Reap(true);
}

void SimMgrServer::AcceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    // A timeout or poll error is used as the moment to join client threads that have finished.
    if (::poll(&p, 1, kPollMs) <= 0) {
      Reap(false);
      continue;
    }
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    auto c = std::make_unique<Client>();
    c->fd = fd;
    Client& ref = *c;
    // The thread is started while mu_ is held and after the Client is in clients_; the Client
    // lives on the heap, so ref stays valid until Reap has joined its thread.
    std::lock_guard lock(mu_);
    clients_.push_back(std::move(c));
    ref.thread = std::thread([this, &ref] { Serve(ref); });
  }
}

void SimMgrServer::Serve(Client& c) {
  std::array<uint8_t, CmdPacketLayout::kSize> req{};
  std::size_t fill = 0;
  bool loggedIn = false;
  while (!stopping_) {
    pollfd p{c.fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, kPollMs);
    if (ready < 0) break;
    if (ready == 0) continue;
    // Reads only into the rest of the fixed-size buffer, so a packet split across several recv
    // calls is assembled before being handled, and fill returns to 0 once it is complete.
    const ssize_t n = ::recv(c.fd, req.data() + fill, req.size() - fill, 0);
    if (n <= 0) break;
    fill += static_cast<std::size_t>(n);
    if (fill < req.size()) continue;
    fill = 0;
    CmdPacket in;
    CmdPacket::FromBytes(req, in);
    if (in.Command() == static_cast<uint32_t>(MgrCommand::Login)) {
      MgrLogin login;
      login.clientId = static_cast<int>(in.U32(L::kClientId));
      login.user = fama::TextField(in.Bytes(), L::kUser, L::kTextWidth);
      login.password = fama::TextField(in.Bytes(), L::kPassword, L::kTextWidth);
      login.addresses =
          fama::TextField(in.Bytes(), L::kAddresses, CmdPacketLayout::kSize - L::kAddresses);
      // Every user entry is compared; a name and password matching any entry accept the login.
      for (const SimUser& u : config_.users)
        if (u.name == login.user && u.password == login.password) login.accepted = true;
      CmdPacket reply = CmdPacket::Request(static_cast<uint32_t>(MgrCommand::Login),
                                           static_cast<uint32_t>(login.clientId));
      reply.PutU32(L::kLoginResult, login.accepted ? 1 : 0);
      // Each login on the connection replaces the state, so a refused later login also closes the
      // connection.
      loggedIn = login.accepted;
      {
        // Kept before the reply goes out, so a client that has its answer finds it here.
        std::lock_guard lock(mu_);
        logins_.push_back(login);
      }
      changed_.notify_all();
      if (!SendAll(c.fd, reply.Bytes()) || !loggedIn) break;
    } else if (in.Command() == static_cast<uint32_t>(MgrCommand::GetCfg) && loggedIn) {
      // The answer is an 8-byte header, the marker then the payload length, followed by the
      // payload itself.
      std::vector<uint8_t> packet(8);
      stream::StoreU32(packet, 0, remote::kMgrMarkerCfg);
      stream::StoreU32(packet, 4, static_cast<uint32_t>(config_.cfgPayload.size()));
      packet.insert(packet.end(), config_.cfgPayload.begin(), config_.cfgPayload.end());
      {
        std::lock_guard lock(mu_);
        ++cfgRequests_;
      }
      changed_.notify_all();
      if (!SendAll(c.fd, packet)) break;
    } else {
      std::lock_guard lock(mu_);
      ++otherRequests_;
    }
  }
  // The socket is closed and fd cleared under mu_, so DropClients and Clients never act on an fd
  // that was already closed and possibly reused.
  std::lock_guard lock(mu_);
  ::close(c.fd);
  c.fd = -1;
  c.done = true;
}

void SimMgrServer::DropClients() {
  std::lock_guard lock(mu_);
  for (auto& c : clients_)
    if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
}

void SimMgrServer::Reap(bool all) {
  std::vector<std::unique_ptr<Client>> ended;
  {
    std::lock_guard lock(mu_);
    for (auto it = clients_.begin(); it != clients_.end();) {
      if (all || (*it)->done) {
        ended.push_back(std::move(*it));
        it = clients_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Threads are joined after mu_ is released: each Serve takes mu_ on its way out, so joining
  // under the lock could wait forever.
  for (auto& c : ended)
    if (c->thread.joinable()) c->thread.join();
}

std::vector<MgrLogin> SimMgrServer::Logins() const {
  std::lock_guard lock(mu_);
  return logins_;
}

bool SimMgrServer::WaitLogins(std::size_t n, int timeoutMs) const {
  std::unique_lock lock(mu_);
  // The predicate is checked before waiting and on each wake; at timeout the result is the
  // predicate's value, so logins arriving just in time still count.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return logins_.size() >= n; });
}

int SimMgrServer::CfgRequests() const {
  std::lock_guard lock(mu_);
  return cfgRequests_;
}

int SimMgrServer::OtherRequests() const {
  std::lock_guard lock(mu_);
  return otherRequests_;
}

int SimMgrServer::Clients() const {
  std::lock_guard lock(mu_);
  int n = 0;
  // Counts connections whose socket is still open, whether or not their thread has been reaped.
  for (const auto& c : clients_) n += c->fd >= 0 ? 1 : 0;
  return n;
}

std::vector<uint8_t> SampleMgrCfgPayload() {
  remote::SvrCfgHolder h;
  TSvrCfg& cfg = h.Get();
  // Writes seed+i truncated to a byte: with seed 0x10, byte 5 is 0x15 and byte 0xF0 wraps to 0x00.
  auto fill = [](unsigned char* p, std::size_t n, int seed) {
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(seed + i);
  };
  // Built through the JSON-free path: arrays made here are released by the holder.
  cfg.ListA = static_cast<TSvrCfgEntryA*>(std::calloc(2, sizeof(TSvrCfgEntryA)));
  cfg.ListB = static_cast<TSvrCfgEntryB*>(std::calloc(2, sizeof(TSvrCfgEntryB)));
  cfg.ListC = static_cast<TSvrCfgEntryC*>(std::calloc(1, sizeof(TSvrCfgEntryC)));
  // On allocation failure the sample is empty; whatever was already allocated is left to the
  // holder.
  if (!cfg.ListA || !cfg.ListB || !cfg.ListC) return {};
  cfg.CountA = 2;
  cfg.CountB = 2;
  cfg.CountC = 1;
  fill(cfg.ListA[0].Data, sizeof cfg.ListA[0].Data, 0x10);
  fill(cfg.ListA[1].Data, sizeof cfg.ListA[1].Data, 0x20);
  // Only the first first-list entry gets a block; the other entry's Block stays null from calloc.
  cfg.ListA[0].Block = static_cast<unsigned char*>(std::calloc(1, remote::SvrCfgLayout::kBlock));
  if (cfg.ListA[0].Block) fill(cfg.ListA[0].Block, remote::SvrCfgLayout::kBlock, 0x30);
  fill(cfg.ListB[0].Data, sizeof cfg.ListB[0].Data, 0x40);
  fill(cfg.ListB[1].Data, sizeof cfg.ListB[1].Data, 0x50);
  TSvrCfgEntryC& c = cfg.ListC[0];
  std::strcpy(c.Text1, "site-1");
  std::strcpy(c.Text2, "gateway");
  c.Value = 7;
  c.Items = static_cast<TSvrCfgSubEntry*>(std::calloc(2, sizeof(TSvrCfgSubEntry)));
  // When the sub-entries cannot be allocated, Count stays 0 from calloc and the entry is
  // serialised with none.
  if (c.Items) {
    c.Count = 2;
    fill(c.Items[0].Data, sizeof c.Items[0].Data, 0x60);
    fill(c.Items[1].Data, sizeof c.Items[1].Data, 0x70);
  }
  return remote::SerialiseSvrCfg(cfg);
}

bool LoadMgrCfgFile(const std::string& path, std::vector<uint8_t>& payload, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the management configuration " + path;
    return false;
  }
  // Parsed without exceptions: malformed JSON yields a discarded value rather than a throw.
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded()) {
    error = path + " is not JSON";
    return false;
  }
  remote::SvrCfgHolder h;
  std::string why;
  if (!remote::SvrCfgFromJson(j, h.Get(), why)) {
    error = path + ": " + why;
    return false;
  }
  // payload is written only on success; every failure path leaves it as it was.
  payload = remote::SerialiseSvrCfg(h.Get());
  return true;
}

}  // namespace kw::sim
