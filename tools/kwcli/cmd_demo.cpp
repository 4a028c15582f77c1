// kwcli demo: starts a simulated device in this process on a free loopback port and
// shows a short tour of the SDK against it: records, live video, a snapshot, a
// recording played back off-screen and converted to AVI and MP4.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "kwsdk/kwsdk.h"
#include "recfile/record_convert.h"
#include "recording.h"
#include "session.h"
#include "sim_device.h"
#include "watch.h"

namespace kwcli {

// Defined with the cfg command: it reads a record through a bare handle and throws CliError when
// the device does not answer.
nlohmann::json RecordJson(int handle, const std::string& name, int chl);

namespace {

// Fixed length of the demo's recording, separate from the --seconds used for watching frame rates.
constexpr int kRecordSeconds = 3;
constexpr int kPlaySeconds = 6;  // the recording plays to its end well within this

// The folder for what the demo writes: --out DIR, else a new temporary folder (kept, so
// the files can be looked at afterwards).
std::string DemoFolder(const Options& o) {
  // value_or("") means an empty --out also falls back to a new temporary folder.
  std::string folder = o.Flag("out").value_or("");
  if (folder.empty()) {
    // mkdtemp replaces the trailing XXXXXX in place, so the string's own buffer must be writable.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kwcli-demo-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw CliError("cannot create a temporary folder");
    folder = tmpl;
  }
  std::error_code ec;
  // Errors are collected in ec and ignored; the is_directory test below decides, so both a failed
  // creation and a path that exists as a plain file end in the same error.
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder)) throw CliError("cannot use the folder " + folder);
  return std::filesystem::absolute(folder, ec).string();
}

void Convert(const std::string& src, const std::string& dst) {
  // No cancel flag and no progress callback, so the demo's conversions run to the end once
  // started.
  const auto res = kw::recfile::ConvertRecord(src, dst, nullptr, {});
  if (!res.ok())
    throw CliError("converting " + src + " to " + dst +
                   " failed: " + kw::recfile::ConvertStatusText(res.status));
  PrintConvertResult(dst, res);
}

}  // namespace

int RunDemo(const Options& given) {
  const std::string folder = DemoFolder(given);
  kw::sim::SimConfig config;
  // Port 0 lets the simulator pick a free port; device.Port() reports the port it actually bound.
  config.port = 0;
  kw::sim::SimDevice device(config);
  if (!device.Start()) throw CliError("the simulator did not start: " + device.LastError());
  std::printf("simulated device listening on 127.0.0.1:%d; files go to %s\n\n", device.Port(),
              folder.c_str());

  // Keeps the user's other options (such as --timeout and --seconds) but forces the address and
  // admin/admin, so the session always reaches this in-process simulator.
  Options o = given;
  o.host = "127.0.0.1";
  o.port = device.Port();
  o.user = "admin";
  o.password = "admin";
  RecordRequest rec;
  rec.out = folder;
  rec.seconds = kRecordSeconds;
  rec.timeoutMs = o.timeoutMs;
  // The callback hands the session's handle and rec to PrepareRecording; RecordChannel later
  // records with the same rec.
  Session s(o, [&rec](int handle) { PrepareRecording(handle, rec); });

  std::printf("== device information (DevInfo)\n");
  std::cout << RecordJson(s.Handle(), "DevInfo", 0).dump(2) << "\n\n";
  std::printf("== video configuration of channel 0 (VideoCfg)\n");
  std::cout << RecordJson(s.Handle(), "VideoCfg", 0).dump(2) << "\n\n";
  const int t = KwNet_GetDevTime(s.Handle());
  SYSTEMTIME st{};
  Kw_time_tToSystemTime(&st, t);
  std::printf("== device time: %04u-%02u-%02u %02u:%02u:%02u\n\n", st.wYear, st.wMonth, st.wDay,
              st.wHour, st.wMinute, st.wSecond);

  // Defaults to 3 seconds, independent of kRecordSeconds.
  const int seconds = o.IntFlag("seconds", 3);
  std::printf("== frame rates for %d seconds\n", seconds);
  const int frames = WatchSession(s.Handle(), seconds, stdout);
  // Zero frames means the live stream never arrived, so the steps after it are pointless.
  if (frames == 0) throw CliError("no video arrived from the simulator");
  const std::string snapshot = TakeSnapshot(
      s.Handle(), 0, folder + "/snapshot_chl0_" + std::to_string(Kw_GetTime()) + ".jpg",
      o.timeoutMs, false);
  std::printf("\n== snapshot of channel 0 saved: %s\n", snapshot.c_str());

  std::printf("\n== recording channel 0 for %d seconds\n", kRecordSeconds);
  std::fflush(stdout);
  const RecordOutcome recorded = RecordChannel(s.Handle(), rec);
  // A signal maps to 128 plus its number, e.g. SIGINT (2) gives 130, matching kExitCodes.
  if (recorded.signal != 0) throw CliError("interrupted", 128 + recorded.signal);
  if (!recorded.failure.empty()) throw CliError(recorded.failure);
  std::printf("recorded:\n");
  PrintRecordFiles(recorded.files);
  // front() relies on a recording with no failure having produced at least one file.
  const std::string file = recorded.files.front();

  std::printf("\n== playing %s off-screen\n", file.c_str());
  std::fflush(stdout);
  FilePlayOptions play;
  play.maxSeconds = kPlaySeconds;
  // Off-screen playback that draws no picture counts as a failed demo.
  if (PlayRecordFile(file, play) == 0) throw CliError("playing the recording drew no picture");

  std::printf("\n== converting the recording to AVI and MP4\n");
  // The stem drops the extension, e.g. "rec.ra2" gives rec.avi and rec.mp4 in the demo folder.
  const std::string stem = std::filesystem::path(file).stem().string();
  Convert(file, folder + "/" + stem + ".avi");
  Convert(file, folder + "/" + stem + ".mp4");
  std::printf("\ndemo done: %d video frames received\n", frames);
  return 0;
}

}  // namespace kwcli
