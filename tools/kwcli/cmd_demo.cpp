// kwcli demo: starts a simulated device in this process on a free loopback port and
// shows a short tour of the SDK against it.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "kwsdk/kwsdk.h"
#include "session.h"
#include "sim_device.h"
#include "watch.h"

namespace kwcli {

nlohmann::json RecordJson(int handle, const std::string& name, int chl);

int RunDemo(const Options& given) {
  kw::sim::SimConfig config;
  config.port = 0;
  kw::sim::SimDevice device(config);
  if (!device.Start()) throw CliError("the simulator did not start: " + device.LastError());
  std::printf("simulated device listening on 127.0.0.1:%d\n\n", device.Port());

  Options o = given;
  o.host = "127.0.0.1";
  o.port = device.Port();
  o.user = "admin";
  o.password = "admin";
  Session s(o);

  std::printf("== device information (DevInfo)\n");
  std::cout << RecordJson(s.Handle(), "DevInfo", 0).dump(2) << "\n\n";
  std::printf("== video configuration of channel 0 (VideoCfg)\n");
  std::cout << RecordJson(s.Handle(), "VideoCfg", 0).dump(2) << "\n\n";
  const int t = KwNet_GetDevTime(s.Handle());
  SYSTEMTIME st{};
  Kw_time_tToSystemTime(&st, t);
  std::printf("== device time: %04u-%02u-%02u %02u:%02u:%02u\n\n", st.wYear, st.wMonth, st.wDay,
              st.wHour, st.wMinute, st.wSecond);

  const int seconds = o.IntFlag("seconds", 3);
  std::printf("== frame rates for %d seconds\n", seconds);
  const int frames = WatchSession(s.Handle(), seconds, stdout);
  if (frames == 0) throw CliError("no video arrived from the simulator");
  const std::string snapshot = TakeSnapshot(s.Handle(), 0, o.Flag("out").value_or(""));
  std::printf("\n== snapshot of channel 0 saved: %s\n", snapshot.c_str());
  std::printf("\ndemo done: %d video frames received\n", frames);
  return 0;
}

}  // namespace kwcli
