// kwcli search: one LAN search for devices of both families; prints what answered.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "interrupt.h"
#include "kwsdk/kwsdk.h"

namespace kwcli {
namespace {

// The callback's C strings are copied into std::string members, so the rows outlive the call.
struct Found {
  int type, channels, dataPort, webPort;
  std::string name, ip, mac, mask, gateway, dns;
};

// g_mu guards g_found between the search callback and the printing below.
std::mutex g_mu;
std::vector<Found> g_found;

void OnDevice(int type, int channels, int dataPort, int webPort, const char* name, const char* ip,
              const char* mac, const char* mask, const char* gateway, const char* dns) {
  std::lock_guard lock(g_mu);
  g_found.push_back({type, channels, dataPort, webPort, name, ip, mac, mask, gateway, dns});
}

void PrintTable(const std::vector<Found>& found) {
  std::printf("%-4s %-3s %-15s %-5s %-5s %-17s %-15s %-15s %-15s %s\n", "type", "chl", "ip", "data",
              "web", "mac", "mask", "gateway", "dns", "name");
  for (const Found& f : found)
    std::printf("%-4d %-3d %-15s %-5d %-5d %-17s %-15s %-15s %-15s %s\n", f.type, f.channels,
                f.ip.c_str(), f.dataPort, f.webPort, f.mac.c_str(), f.mask.c_str(),
                f.gateway.c_str(), f.dns.c_str(), f.name.c_str());
  // Example: one answer prints "1 device", any other count adds an s.
  std::printf("%zu device%s\n", found.size(), found.size() == 1 ? "" : "s");
}

void PrintJson(const std::vector<Found>& found) {
  nlohmann::json out = nlohmann::json::array();
  for (const Found& f : found)
    out.push_back({{"type", f.type},
                   {"channels", f.channels},
                   {"ip", f.ip},
                   {"dataPort", f.dataPort},
                   {"webPort", f.webPort},
                   {"mac", f.mac},
                   {"mask", f.mask},
                   {"gateway", f.gateway},
                   {"dns", f.dns},
                   {"name", f.name}});
  std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

}  // namespace

int RunSearch(const Options& o) {
  const int seconds = o.IntFlag("seconds", 3);
  if (seconds < 1) throw CliError("--seconds needs a number of at least 1", kExitUsage);
  const auto local = o.Flag("local");
  KwSearch_Init(OnDevice);
  InterruptGuard guard({SIGINT, SIGTERM});
  // Without --local a null pointer is passed; a search that cannot start frees the search before
  // throwing.
  if (!KwSearch_SearchDevice(local ? local->c_str() : nullptr)) {
    KwSearch_Free();
    throw CliError("the LAN search could not start");
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The wait polls every 50 ms and ends early when a signal arrives.
  while (std::chrono::steady_clock::now() < end && InterruptSignal() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  KwSearch_Free();  // no callback runs after it
  // An interrupted search prints no devices and exits with kExitInterrupted plus the signal.
  if (const int sig = InterruptSignal(); sig != 0) return kExitInterrupted + sig;
  std::lock_guard lock(g_mu);
  // With --json the devices print as a JSON array; otherwise as a table followed by a count line.
  if (o.Switch("json"))
    PrintJson(g_found);
  else
    PrintTable(g_found);
  return kExitOk;
}

}  // namespace kwcli
