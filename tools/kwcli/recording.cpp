#include "recording.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "commands.h"
#include "interrupt.h"
#include "kwsdk/kwsdk.h"
#include "recfile/disk_writer.h"
#include "recfile/record_info.h"
#include "session.h"

namespace kwcli {
namespace {

using Clock = std::chrono::steady_clock;

// A normal recording starts a new file every ten minutes (the session's default).
constexpr int kNormalFileSeconds = 600;
constexpr int kMaxPreAlarmSeconds = 60;
// An alarm recording closes itself with the first frame after its end; this long
// beyond it the command stops it.
constexpr int kAlarmEndGraceMs = 3000;

// Video frames of the recorded channel, counted by the session's frame hook (which runs
// on the session's receive thread).
std::atomic<int> gVideoFrames{0};
std::atomic<int> gKeyFrames{0};
std::atomic<int> gChannel{0};

void OnVideo(void*, int, int chl, int key, int) {
  if (chl != gChannel.load()) return;
  gVideoFrames.fetch_add(1);
  if (key) gKeyFrames.fetch_add(1);
}

std::set<std::string> RecordFilesUnder(const std::string& folder) {
  std::set<std::string> files;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec))
    if (it->path().extension() == ".ra2" && it->is_regular_file(ec))
      files.insert(it->path().string());
  return files;
}

// The watch that tells connection losses while a recording runs (may be null).
ConnectionWatch* gConnection = nullptr;

// Polls until done() holds or ms pass; false when a stop signal came first.
bool WaitUntil(int ms, const std::function<bool()>& done) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end && !done()) {
    if (InterruptSignal() != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (gConnection) gConnection->Poll();
  }
  return InterruptSignal() == 0;
}

// Stops play, the frame hook and (when on) the recordings whatever way the recording
// ends.
class RecordingScope {
 public:
  RecordingScope(int handle, int chl) : handle_(handle), chl_(chl) {}
  ~RecordingScope() {
    KwNet_StopNmlRec(handle_, chl_);
    KwNet_StopAlmRec(handle_, chl_);
    KwNet_Stop(handle_);
    KwNet_SetCallBack(handle_, nullptr, nullptr, nullptr, nullptr, 0);
  }
  RecordingScope(const RecordingScope&) = delete;
  RecordingScope& operator=(const RecordingScope&) = delete;

 private:
  int handle_;
  int chl_;
};

// Records; returns why it ended early (empty when it ran its time).
std::string Record(int handle, const RecordRequest& r) {
  gChannel = r.chl;
  gVideoFrames = 0;
  gKeyFrames = 0;
  KwNet_SetCallBack(handle, OnVideo, nullptr, nullptr, nullptr, 0);
  const unsigned mask = 1u << r.chl;
  if (!KwNet_Play(handle, mask, mask, 0))
    throw CliError("the device refused to play channel " + std::to_string(r.chl), kExitRefused);
  if (!WaitUntil(r.timeoutMs, [] { return gVideoFrames.load() > 0; })) return {};
  if (gVideoFrames.load() == 0)
    throw CliError("no video arrived from channel " + std::to_string(r.chl) + " within " +
                       std::to_string(r.timeoutMs) + " ms",
                   kExitTimedOut);

  if (!r.alarm) {
    if (!KwNet_StartNmlRec(handle, r.chl))
      throw CliError("the recording of channel " + std::to_string(r.chl) +
                     " did not start (no such channel, or " + r.out + " cannot be written)");
    // The file begins with the next key frame; the seconds count from there.
    const int keys = gKeyFrames.load();
    if (!WaitUntil(r.timeoutMs, [keys] { return gKeyFrames.load() > keys; })) return {};
    const bool ran = WaitUntil(r.seconds * 1000, [&] { return !KwNet_IsNmlRec(handle, r.chl); });
    const bool endedEarly = ran && !KwNet_IsNmlRec(handle, r.chl);
    KwNet_StopNmlRec(handle, r.chl);
    return endedEarly ? "the recording ended early (the disk failed or fell behind)" : "";
  }

  // The pre-alarm cache fills from the stream before the alarm starts.
  if (r.preAlarm > 0 && !WaitUntil(r.preAlarm * 1000, [] { return false; })) return {};
  if (!KwNet_StartAlmRec(handle, r.chl))
    throw CliError("the alarm recording of channel " + std::to_string(r.chl) +
                   " did not start (no such channel, or " + r.out + " cannot be written)");
  // The alarm recording closes its file by itself after its seconds.
  WaitUntil(r.seconds * 1000 + kAlarmEndGraceMs, [&] { return !KwNet_IsAlmRec(handle, r.chl); });
  KwNet_StopAlmRec(handle, r.chl);
  return {};
}

}  // namespace

RecordRequest ParseRecordRequest(const Options& o) {
  RecordRequest r;
  r.timeoutMs = o.timeoutMs;
  r.out = o.Flag("out").value_or("");
  if (r.out.empty())
    throw CliError("record needs --out DIR (the folder for the record files)", kExitUsage);
  if (!o.Flag("seconds"))
    throw CliError("record needs --seconds N (how long to record)", kExitUsage);
  r.seconds = o.IntFlag("seconds", 0);
  if (r.seconds <= 0) throw CliError("--seconds must be positive", kExitUsage);
  r.chl = o.IntFlag("chl", 0);
  if (r.chl < 0 || r.chl > 31) throw CliError("--chl must be 0..31", kExitUsage);
  r.alarm = o.Switch("alarm");
  r.preAlarm = o.IntFlag("prealarm", 0);
  if (r.preAlarm != 0 && !r.alarm) throw CliError("--prealarm goes with --alarm", kExitUsage);
  if (r.preAlarm < 0 || r.preAlarm > kMaxPreAlarmSeconds)
    throw CliError("--prealarm must be 0.." + std::to_string(kMaxPreAlarmSeconds), kExitUsage);
  return r;
}

void PrepareRecording(int handle, const RecordRequest& r) {
  std::error_code ec;
  std::filesystem::create_directories(r.out, ec);
  if (ec) throw FileError("cannot use " + r.out + " as the recording folder", ec.value());
  if (!std::filesystem::is_directory(r.out))
    throw FileError("cannot use " + r.out + " as the recording folder", ENOTDIR);
  if (access(r.out.c_str(), W_OK) != 0) throw FileError("cannot write into " + r.out, errno);
  // An explicit folder gets the files itself, no folder per device inside it.
  KwNet_SetRecDeviceFolder(handle, 0);
  KwNet_SetRecPath(handle, r.out.c_str(), r.out.c_str(), "");
  KwNet_SetRecTimeLen(handle, kNormalFileSeconds, r.alarm ? r.preAlarm : 0, r.seconds);
}

RecordOutcome RecordChannel(int handle, const RecordRequest& r, ConnectionWatch* connection) {
  const auto before = RecordFilesUnder(r.out);
  RecordOutcome outcome;
  {
    InterruptGuard interrupt({SIGINT, SIGTERM});
    RecordingScope scope(handle, r.chl);
    gConnection = connection;
    try {
      outcome.failure = Record(handle, r);
    } catch (...) {
      gConnection = nullptr;
      throw;
    }
    gConnection = nullptr;
    outcome.signal = InterruptSignal();
  }
  // Closed files are on their way to disk; they are complete once the writer is idle.
  kw::recfile::DiskWriter::Shared().Flush();
  for (const auto& f : RecordFilesUnder(r.out))
    if (!before.count(f)) outcome.files.push_back(f);
  if (outcome.files.empty() && outcome.failure.empty() && outcome.signal == 0)
    outcome.failure = "no record file was written (no video key frame arrived)";
  return outcome;
}

void PrintRecordFiles(const std::vector<std::string>& files) {
  for (const auto& f : files) {
    kw::recfile::RecordInfo info;
    if (const auto res = kw::recfile::ScanRecord(f, info); res != kw::recfile::OpenResult::kOk) {
      std::printf("%s: %s\n", f.c_str(), kw::recfile::OpenResultText(res));
      continue;
    }
    std::printf(
        "%s: %llu bytes, %llu frames (%llu video key, %llu video other, %llu audio), "
        "%.1f s\n",
        f.c_str(), static_cast<unsigned long long>(info.fileSize),
        static_cast<unsigned long long>(info.Frames()),
        static_cast<unsigned long long>(info.videoKey),
        static_cast<unsigned long long>(info.videoOther),
        static_cast<unsigned long long>(info.audio), static_cast<double>(info.DurationUs()) / 1e6);
  }
  std::fflush(stdout);
}

}  // namespace kwcli
