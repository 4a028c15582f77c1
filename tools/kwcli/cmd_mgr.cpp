// kwcli mgr cfg: logs in to a management server, asks for its configuration and prints
// it as JSON. Runs without a device session: only the management client is used.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "commands.h"
#include "kwsdk/kwsdk.h"
#include "remote/svr_cfg_json.h"

namespace kwcli {
namespace {

// The first configuration the callback got, as JSON text.
struct Mailbox {
  std::mutex mu;
  std::condition_variable arrived;
  std::string json;
  bool full = false;
};
Mailbox gMailbox;

void OnSvrCfg(int, TSvrCfg* cfg) {
  if (!cfg) return;
  // The record is valid during the call only: it is turned into text here.
  std::string text =
      kw::remote::SvrCfgToJson(*cfg).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  {
    std::lock_guard lock(gMailbox.mu);
    if (gMailbox.full) return;
    gMailbox.json = std::move(text);
    gMailbox.full = true;
  }
  gMailbox.arrived.notify_all();
}

// Frees the client when the command ends, however it ends.
struct ClientGuard {
  int handle = 0;
  ~ClientGuard() {
    if (handle) KwMgr_Free(handle);
  }
};

}  // namespace

int RunMgr(const Options& o) {
  if (o.args[0] != "cfg")
    throw CliError("unknown mgr command '" + o.args[0] + "' (mgr cfg)", kExitUsage);
  const std::string server = o.Flag("server").value_or(o.host);
  const int clientId = o.IntFlag("client-id", 1);
  const int seconds = o.IntFlag("seconds", 5);
  if (seconds < 1) throw CliError("--seconds must be at least 1", kExitUsage);
  const std::string where = server + ":" + std::to_string(o.port);

  ClientGuard client;
  if (!KwMgr_Init(&client.handle, OnSvrCfg, 0)) throw CliError("cannot create a management client");
  if (!KwMgr_Connect(client.handle, o.user.c_str(), o.password.c_str(), server.c_str(), o.port,
                     clientId)) {
    // Tell an unreachable server from a refused login: is anything listening there?
    if (!FastPing(server.c_str(), o.port, 2000))
      throw CliError("cannot reach the management server at " + where, kExitCannotReach);
    throw CliError("the management server at " + where + " refused the login of '" + o.user +
                       "' (or did not answer it)",
                   kExitLoginRefused);
  }
  if (!KwMgr_GetCfg(client.handle))
    throw CliError("the connection to the management server at " + where + " was lost",
                   kExitConnectionLost);
  std::unique_lock lock(gMailbox.mu);
  if (!gMailbox.arrived.wait_for(lock, std::chrono::seconds(seconds), [] { return gMailbox.full; }))
    throw CliError("no configuration from the management server at " + where + " within " +
                       std::to_string(seconds) + " s",
                   kExitTimedOut);
  std::printf("%s\n", gMailbox.json.c_str());
  return kExitOk;
}

}  // namespace kwcli
