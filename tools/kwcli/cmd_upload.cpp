// kwcli upload: sends a firmware image or PTZ definition file with a progress bar.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "commands.h"
#include "kwsdk/kwsdk.h"
#include "play/play_handles.h"
#include "progress.h"
#include "session.h"

namespace kwcli {
namespace {

constexpr unsigned kUploadProgress = 1124;  // wParam bytes sent, lParam file size

// Draws the bar from the progress messages, which arrive on the library's event loop.
ProgressBar gBar;
void OnProgress(int, unsigned msg, int sent, int total, int) {
  if (msg != kUploadProgress || total <= 0 || sent < 0) return;
  gBar.Show(static_cast<uint64_t>(sent), static_cast<uint64_t>(total));
}

}  // namespace

int RunUpload(const Options& o) {
  const std::string& file = o.args[0];
  if (std::FILE* f = std::fopen(file.c_str(), "rb"))
    std::fclose(f);
  else
    throw FileError("cannot read " + file, errno);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) throw FileError("cannot send " + file, EISDIR);
  const int kind = o.IntFlag("kind", -1);
  if (kind < 0)
    throw CliError("upload needs --kind N (2 = firmware image, else a PTZ file)", kExitUsage);
  Session s(o);
  // The C interface's upload has no progress; the tool asks the session object itself,
  // with a window of the library's window table receiving the progress messages.
  auto play = kw::PlayHandles().Find(s.Handle());
  if (!play) throw CliError("the session ended");
  const int progress = KwWnd_Create(0, 0, OnProgress, 0);
  const bool ok = play->UploadFile(file, kind, progress);
  KwWnd_Destroy(progress);
  if (ok) gBar.Finish();
  if (!ok)
    throw CliError("the upload of " + file + " failed (rights, firmware version or connection)");
  std::printf("uploaded %s\n", file.c_str());
  return 0;
}

}  // namespace kwcli
