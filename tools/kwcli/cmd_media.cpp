// kwcli snapshot and kwcli play: live pictures decoded and drawn off-screen.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "commands.h"
#include "kwsdk/kwsdk.h"
#include "offscreen_view.h"
#include "session.h"

namespace kwcli {
namespace {

// A channel of the 32-bit play masks.
int Channel(const Options& o) {
  // The range is 0..31 because PlayChannel shifts 1u left by this value to build a 32-bit mask,
  // and a shift of 32 or more would not give a channel bit.
  const int chl = o.IntFlag("chl", 0);
  if (chl < 0 || chl > 31) throw CliError("--chl must be 0..31", kExitUsage);
  return chl;
}

// Plays the channel's main stream, or with sub its sub-stream (the sub mask alone).
void PlayChannel(int handle, int chl, bool sub = false) {
  // Example: chl 3 gives the bit 0x8. For the main stream it is passed as the second argument and
  // the fourth is 0; with sub the two swap.
  const unsigned bit = 1u << chl;
  if (!KwNet_Play(handle, sub ? 0 : bit, 0, sub ? bit : 0))
    throw CliError("the device refused to play", kExitRefused);
}

}  // namespace

// Builds the output path and refuses an existing file unless force is set. It attaches the
// off-screen view before starting the stream and waits for the first picture. Only then does it
// save the JPG, stop the stream and return the absolute path.
std::string TakeSnapshot(int handle, int chl, const std::string& out, int timeoutMs, bool force) {
  std::string path = out;
  if (path.empty()) {
    char name[64];
    // Example: channel 2 gives snapshot_chl2_ followed by the value of Kw_GetTime and .jpg, in the
    // working folder.
    std::snprintf(name, sizeof name, "snapshot_chl%d_%d.jpg", chl, Kw_GetTime());
    path = name;
  }
  std::error_code ec;
  // The error_code form of absolute does not throw, so a bad path is caught later by the checks on
  // the saved file.
  const std::string absolute = std::filesystem::absolute(path, ec).string();
  RefuseExistingOutput(absolute, force);
  OffscreenView view(handle, chl);
  PlayChannel(handle, chl);
  // The timeout throws with kExitTimedOut; the stream is not stopped on this path.
  if (!view.WaitForPictures(1, timeoutMs))
    throw CliError("no picture arrived within " + std::to_string(timeoutMs) + " ms", kExitTimedOut);
  // With force, the old file is removed only after a picture arrived, so a timeout leaves it in
  // place.
  if (force) std::filesystem::remove(absolute, ec);
  if (!KwNet_SaveToJpg(handle, chl, absolute.c_str())) {
    // The library says no more than that; the folder tells the common reasons.
    const auto folder = std::filesystem::path(absolute).parent_path();
    // The folders are checked in this order: a missing folder reports ENOENT, an unwritable one
    // reports the errno set by access, and anything else gets a plain file error.
    if (!std::filesystem::is_directory(folder, ec))
      throw FileError("cannot write the snapshot " + absolute, ENOENT);
    if (access(folder.c_str(), W_OK) != 0)
      throw FileError("cannot write the snapshot " + absolute, errno);
    throw CliError("cannot write the snapshot " + absolute, kExitFileError);
  }
  KwNet_Stop(handle);
  return absolute;
}

int RunSnapshot(const Options& o) {
  const int chl = Channel(o);
  const std::string out = o.Flag("out").value_or("");
  // Checking the raw --out value here lets an existing file fail before any login. TakeSnapshot
  // checks again on the absolute path.
  if (!out.empty()) RefuseExistingOutput(out, o.Switch("force"));
  Session s(o);
  s.RequireChannel(chl);
  const std::string path = TakeSnapshot(s.Handle(), chl, out, o.timeoutMs, o.Switch("force"));
  std::printf("snapshot saved: %s\n", path.c_str());
  return 0;
}

// Plays --seconds seconds, 5 by default. Each second it prints the total pictures drawn, the
// pictures drawn in that second and the resolution the library reports. With --png it saves one
// PNG per second once a picture exists.
int RunPlay(const Options& o) {
  const int seconds = o.IntFlag("seconds", 5);
  if (seconds <= 0) throw CliError("--seconds must be positive");
  const std::string pngDir = o.Flag("png").value_or("");
  if (!pngDir.empty()) PreparePngDir(pngDir);
  const int chl = Channel(o);
  Session s(o);
  s.RequireChannel(chl);
  ConnectionWatch connection(s);
  OffscreenView view(s.Handle(), chl);
  PlayChannel(s.Handle(), chl, o.Switch("sub"));
  int last = 0;
  for (int t = 1; t <= seconds; ++t) {
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // The connection is polled ten times a second, between the 100 ms sleeps.
      connection.Poll();
    }
    const int now = view.Pictures();
    int width = 0, height = 0;
    KwNet_GetResolution(s.Handle(), &width, &height);
    std::printf("[%2ds] %d pictures drawn (%d in the last second), picture %dx%d\n", t, now,
                now - last, width, height);
    last = now;
    if (!pngDir.empty() && now > 0)
      std::printf("      wrote %s\n", SaveFramePng(view, pngDir, t).c_str());
    std::fflush(stdout);
  }
  KwNet_Stop(s.Handle());
  // A connection lost during playback ends the command here, before the check for drawn pictures.
  connection.RequireConnected();
  if (last == 0) throw CliError("no picture was drawn");
  return 0;
}

}  // namespace kwcli
