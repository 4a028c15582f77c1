// kwsim: a simulated family-A (or family-B) device on a local port, until SIGINT or
// SIGTERM. SIGUSR1 raises an alarm on the logged-in connections, SIGUSR2 clears it
// (family A).
#include <signal.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "http_file_server.h"
#include "sim_device.h"
#include "sim_device_b.h"
#include "sim_lan_search.h"
#include "sim_mgr_server.h"
#include "sim_options.h"

namespace {

// With --lan-search: the device's LAN search responder, started; nothing when it failed
// (the reason is printed) or was not asked for.
template <class Device>
bool StartLanSearch(const kw::sim::ProgramOptions& o, Device& device,
                    std::unique_ptr<kw::sim::LanSearchResponder>& out) {
  // An empty address means no responder was asked for, which counts as success.
  if (o.lanSearchIp.empty()) return true;
  auto r = std::make_unique<kw::sim::LanSearchResponder>(device, o.lanSearchIp);
  std::string error;
  if (!r->Start(error)) {
    std::fprintf(stderr, "kwsim: %s\n", error.c_str());
    return false;
  }
  std::printf("kwsim answering LAN searches as %s\n", o.lanSearchIp.c_str());
  // lan is declared after device in the callers, so the responder is destroyed before the device
  // it refers to.
  out = std::move(r);
  return true;
}

// Waits for the next signal of the set; SIGINT and SIGTERM end the wait with false.
bool NextSignal(const sigset_t& set, int& sig) {
  for (;;) {
    // sigwait returns an error number rather than setting errno; any failure just waits again.
    if (sigwait(&set, &sig) != 0) continue;
    // The set holds only four signals, so false means SIGINT or SIGTERM.
    return sig == SIGUSR1 || sig == SIGUSR2;
  }
}

int RunFamilyA(const kw::sim::ProgramOptions& o, const sigset_t& set) {
  kw::sim::SimDevice device(o.config);
  if (!device.Start()) {
    std::fprintf(stderr, "kwsim: %s\n", device.LastError().c_str());
    return 1;
  }
  device.SetFaults(o.faults);
  // Port() is the bound port, which differs from the configured one when that was 0.
  std::printf("kwsim listening on %s port %d\n", o.config.bindAddress.c_str(), device.Port());
  std::unique_ptr<kw::sim::LanSearchResponder> lan;
  if (!StartLanSearch(o, device, lan)) return 1;
  // stdout is fully buffered when it is not a terminal, so the flush lets a reader see the lines
  // before the thread blocks in sigwait.
  std::fflush(stdout);
  for (int sig = 0; NextSignal(set, sig);) {
    if (sig == SIGUSR1) {
      const int n = device.PushAlarm(o.alarmType, o.alarmChannel, 1);
      std::printf("kwsim: alarm type %d on channel %d raised, sent to %d connection%s\n",
                  o.alarmType, o.alarmChannel, n, n == 1 ? "" : "s");
    } else {
      const int n = device.PushAlarmCleared(o.alarmChannel);
      std::printf("kwsim: alarm on channel %d cleared, sent to %d connection%s\n", o.alarmChannel,
                  n, n == 1 ? "" : "s");
    }
    std::fflush(stdout);
  }
  // Reached only after SIGINT or SIGTERM.
  device.Stop();
  return 0;
}

int RunFamilyB(const kw::sim::ProgramOptions& o, const sigset_t& set) {
  kw::sim::SimDeviceB device(kw::sim::ConfigB(o));
  if (!device.Start()) {
    std::fprintf(stderr, "kwsim: %s\n", device.LastError().c_str());
    return 1;
  }
  device.SetFaults(o.faultsB);
  std::printf("kwsim listening on %s port %d, parameter port %d (family B)\n",
              o.config.bindAddress.c_str(), device.Port(), device.ParamPort());
  std::unique_ptr<kw::sim::LanSearchResponder> lan;
  if (!StartLanSearch(o, device, lan)) return 1;
  std::fflush(stdout);
  for (int sig = 0; NextSignal(set, sig);) {
    if (sig == SIGUSR1) {
      const int n = device.PushAlarm(static_cast<uint16_t>(o.bAlarmKind));
      std::printf("kwsim: alarm kind %d raised, sent to %d connection%s\n", o.bAlarmKind, n,
                  n == 1 ? "" : "s");
    } else {
      // SIGUSR2 only prints a note; family B has no call for it.
      std::printf("kwsim: family B has no alarm-cleared notice\n");
    }
    std::fflush(stdout);
  }
  device.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Block the signals before anything else, so that one sent while the device starts
  // waits for sigwait instead of ending the program, and no thread started later takes
  // it. The main thread receives them with sigwait: no handler runs at all.
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) sigaddset(&set, s);
  // Threads created later inherit this mask, so only sigwait in the main thread ever receives
  // these signals.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  using Outcome = kw::sim::ParsedCommandLine::Outcome;
  // argv + 1 skips the program name.
  const kw::sim::ParsedCommandLine parsed = kw::sim::ParseCommandLine(
      std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
  if (parsed.outcome == Outcome::Help) {
    std::fputs(kw::sim::HelpText().c_str(), stdout);
    return 0;
  }
  if (parsed.outcome == Outcome::Error) {
    std::fprintf(stderr, "kwsim: %s\n%sTry 'kwsim --help' for more.\n", parsed.error.c_str(),
                 kw::sim::UsageText().c_str());
    // Exit code 2 marks a command-line error; 1 marks a failure to start.
    return 2;
  }
  // Keeps FFmpeg's own logging down to errors.
  av_log_set_level(AV_LOG_ERROR);
  const kw::sim::ProgramOptions& o = parsed.options;
  std::unique_ptr<kw::sim::SimMgrServer> mgr;
  // A negative port turns the management server off; 0 asks for a free one.
  if (o.mgrPort >= 0) {
    kw::sim::MgrServerConfig mc;
    mc.bindAddress = o.config.bindAddress;
    mc.port = static_cast<uint16_t>(o.mgrPort);
    mc.users = o.config.users;
    std::string error;
    // Without a configuration file the built-in sample payload is served.
    if (o.mgrCfgPath.empty())
      mc.cfgPayload = kw::sim::SampleMgrCfgPayload();
    else if (!kw::sim::LoadMgrCfgFile(o.mgrCfgPath, mc.cfgPayload, error)) {
      std::fprintf(stderr, "kwsim: %s\n", error.c_str());
      return 1;
    }
    mgr = std::make_unique<kw::sim::SimMgrServer>(std::move(mc));
    if (!mgr->Start()) {
      std::fprintf(stderr, "kwsim: management server: %s\n", mgr->LastError().c_str());
      return 1;
    }
    std::printf("kwsim management server on %s port %d\n", o.config.bindAddress.c_str(),
                mgr->Port());
    std::fflush(stdout);
  }
  std::unique_ptr<kw::sim::RecServer> rec;
  // The record server runs only when a record folder is given.
  if (!o.rec.dir.empty()) {
    rec = std::make_unique<kw::sim::RecServer>(o.rec);
    if (!rec->Start()) {
      std::fprintf(stderr, "kwsim: record server: %s\n", rec->LastError().c_str());
      return 1;
    }
    std::printf("kwsim record server on %s port %d for %s\n", o.rec.bindAddress.c_str(),
                rec->Port(), o.rec.dir.c_str());
  }
  std::unique_ptr<kw::sim::HttpFileServer> http;
  if (o.httpPort >= 0) {
    kw::sim::HttpFileServerConfig hc;
    hc.address = o.config.bindAddress;
    hc.port = static_cast<uint16_t>(o.httpPort);
    // Rooted at the record folder, so the names the record server lists are the paths this service
    // answers.
    hc.root = o.rec.dir;
    http = std::make_unique<kw::sim::HttpFileServer>(hc);
    std::string error;
    if (!http->Start(&error)) {
      std::fprintf(stderr, "kwsim: HTTP service: %s\n", error.c_str());
      // Early returns after a server started leave its shutdown to the unique_ptr destructors;
      // HttpFileServer's calls Stop.
      return 1;
    }
    std::printf("kwsim HTTP service on %s port %d for %s\n", hc.address.c_str(), http->Port(),
                hc.root.c_str());
  }
  // Any family other than 'b' runs family A.
  const int code = o.family == 'b' ? RunFamilyB(o, set) : RunFamilyA(o, set);
  // Servers are stopped in the reverse of their start order.
  if (http) http->Stop();
  if (rec) rec->Stop();
  if (mgr) mgr->Stop();
  // Printed only on a clean end, after a signal.
  if (code == 0) std::printf("kwsim stopped\n");
  return code;
}
