// kwcli upload: sends a firmware image or PTZ definition file with a progress bar.
#include <atomic>
#include <cstdio>
#include <filesystem>

#include "commands.h"
#include "kwsdk/kwsdk.h"
#include "play/play_handles.h"
#include "session.h"

namespace kwcli {
namespace {

constexpr unsigned kUploadProgress = 1124;  // wParam bytes sent, lParam file size

// Draws the bar from the progress messages, which arrive on the library's event loop.
void OnProgress(int, unsigned msg, int sent, int total, int) {
  if (msg != kUploadProgress || total <= 0) return;
  constexpr int kWidth = 40;
  const int filled = static_cast<int>(static_cast<long long>(sent) * kWidth / total);
  std::fprintf(stderr, "\r[%-*.*s] %3lld%% %d/%d bytes", kWidth, filled,
               "########################################",
               static_cast<long long>(sent) * 100 / total, sent, total);
  if (sent >= total) std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

}  // namespace

int RunUpload(const Options& o) {
  if (o.args.empty()) throw CliError("usage: kwcli upload FILE --kind N", 2);
  const std::string& file = o.args[0];
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) throw CliError("no such file: " + file);
  const int kind = o.IntFlag("kind", -1);
  if (kind < 0) throw CliError("upload needs --kind N (2 = firmware image, else a PTZ file)");
  Session s(o);
  // The C interface's upload has no progress; the tool asks the session object itself,
  // with a window of the library's window table receiving the progress messages.
  auto play = kw::PlayHandles().Find(s.Handle());
  if (!play) throw CliError("the session ended");
  const int progress = KwWnd_Create(0, 0, OnProgress, 0);
  const bool ok = play->UploadFile(file, kind, progress);
  KwWnd_Destroy(progress);
  if (!ok)
    throw CliError("the upload of " + file + " failed (rights, firmware version or connection)");
  std::printf("uploaded %s\n", file.c_str());
  return 0;
}

}  // namespace kwcli
