// kwcli file play: plays a record file into an off-screen window, reports its progress
// once a second and can save the picture as PNG files.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "commands.h"
#include "kwsdk/kwsdk.h"
#include "offscreen_view.h"
#include "recfile/record_reader.h"

namespace kwcli {
namespace {

constexpr unsigned kMsgProgress = 0x2B72;
constexpr unsigned kMsgStopped = 0x2B73;

// What the player's message window has heard; its procedure runs on the playback thread.
struct Progress {
  std::atomic<int> size{0};
  std::atomic<int> offset{0};
  std::atomic<bool> ended{false};
};
Progress g_progress;

void OnMessage(int, unsigned msg, int wParam, int lParam, int) {
  if (msg == kMsgProgress) {
    g_progress.size = wParam;
    g_progress.offset = lParam;
  } else if (msg == kMsgStopped) {
    g_progress.ended = true;
  }
}

// Closes the player and its message window however the command ends.
struct FilePlayback {
  int handle = 0;
  int msgWnd = 0;
  ~FilePlayback() {
    if (handle) KwFile_Close(handle);
    if (msgWnd) KwWnd_Destroy(msgWnd);
  }
};

}  // namespace

int PlayRecordFile(const std::string& path, const FilePlayOptions& options) {
  if (!options.pngDir.empty()) PreparePngDir(options.pngDir);
  // The picture size the file was recorded at, for the window.
  kw::recfile::RecordReader header;
  if (const auto r = header.Open(path); r != kw::recfile::OpenResult::kOk)
    throw RecordOpenFailed("cannot play " + path, path, static_cast<int>(r));
  const int width = header.Header().Width();
  const int height = header.Header().Height();
  header.Close();

  g_progress.size = 0;
  g_progress.offset = 0;
  g_progress.ended = false;
  FilePlayback play;
  play.msgWnd = KwWnd_Create(0, 0, &OnMessage, 0);
  if (!KwFile_Open(path.c_str(), &play.handle))
    throw CliError("cannot play " + path, kExitFileError);
  KwFile_SetCallBack(play.handle, nullptr, nullptr, nullptr, 0, play.msgWnd);
  OffscreenView view(play.handle, 0, width, height, {&KwFile_AddDspInfo, &KwFile_DelDspInfo});
  if (options.speed > 1) KwFile_PlayCtrl(play.handle, PS_FastForward, options.speed, 0);

  int last = 0;
  for (int t = 1; !g_progress.ended && (options.maxSeconds <= 0 || t <= options.maxSeconds); ++t) {
    for (int i = 0; i < 10 && !g_progress.ended; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int now = view.Pictures();
    const int size = g_progress.size;
    const double percent = size > 0 ? 100.0 * g_progress.offset / size : 0.0;
    std::printf("[%3ds] %5.1f %% of %d bytes, %d pictures drawn (%d in the last second)\n", t,
                g_progress.ended ? 100.0 : percent, size, now, now - last);
    last = now;
    if (!options.pngDir.empty() && now > 0)
      std::printf("       wrote %s\n", SaveFramePng(view, options.pngDir, t).c_str());
    std::fflush(stdout);
  }
  if (g_progress.ended)
    std::printf("end of file: %d pictures drawn\n", last);
  else
    std::printf("stopped after %d s: %d pictures drawn\n", options.maxSeconds, last);
  return last;
}

int RunFilePlay(const Options& o) {
  FilePlayOptions options;
  options.speed = o.IntFlag("speed", 1);
  if (options.speed < 1) throw CliError("--speed must be 1 or more", kExitUsage);
  options.pngDir = o.Flag("png").value_or("");
  if (PlayRecordFile(o.args[1], options) == 0) throw CliError("no picture was drawn");
  return 0;
}

}  // namespace kwcli
