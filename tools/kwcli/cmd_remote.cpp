// kwcli remote: the files of a record server. Each subcommand is an entry of one table;
// "remote search" lists the files a search finds, "remote play" streams one of them
// into an off-screen window.
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "interrupt.h"
#include "offscreen_view.h"
#include "platform/datetime.h"
#include "play/play_lifetime.h"
#include "progress.h"
#include "remote/rec_client.h"
#include "remote/rec_list_rows.h"
#include "remote/rec_player.h"
#include "remote_cli.h"

namespace kwcli {
namespace {

using kw::remote::RecClient;
using kw::remote::RecFileEntry;
using kw::remote::RecSearchResult;
using kw::remote::RecStatus;
using kw::remote::SearchEnd;

// An incomplete search: the rows were printed; the reason ends the command.
void RequireComplete(const RecSearchResult& r) {
  // Exit codes: a search that ended by timing out exits with kExitTimedOut, and any other end of
  // an incomplete search exits with kExitConnectionLost. Example text: "(40 of 55 entries)".
  if (r.Complete()) return;
  throw CliError("the search is incomplete (" + std::to_string(r.entries.size()) + " of " +
                     std::to_string(r.total) + " entries): " + kw::remote::SearchEndText(r.end),
                 r.end == SearchEnd::kTimedOut ? kExitTimedOut : kExitConnectionLost);
}

// The rows are printed before RequireComplete runs, so an incomplete search still shows what
// arrived before it throws.
int RunRemoteSearch(const Options& o) {
  const RecSearchResult r = RemoteSearch(o, SearchFrom(o), SearchTo(o));
  const int rows = static_cast<int>(r.entries.size());
  if (o.Switch("json")) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < rows; ++i) {
      const RecFileEntry& e = r.entries[static_cast<std::size_t>(i)];
      // The index counts down: with 3 rows the first entry gets 3 and the last gets 1.
      nlohmann::json j = {{"index", rows - i},
                          {"name", e.Name()},
                          {"size", e.size},
                          {"start", e.startTime},
                          {"end", e.endTime},
                          {"startText", kw::remote::RecTimeText(e.startTime)},
                          {"recording", e.Recording()}};
      // An entry still recording gets neither endText nor duration. Otherwise the duration is the
      // end minus the start, computed in 64 bits.
      if (!e.Recording()) {
        j["endText"] = kw::remote::RecTimeText(e.endTime);
        j["duration"] = int64_t{e.endTime} - e.startTime;
      }
      list.push_back(j);
    }
    nlohmann::json doc = {{"total", r.total}, {"complete", r.Complete()}, {"files", list}};
    std::cout << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    std::printf("%3s  %-40s %12s  %-19s  %-19s  %s\n", "#", "name", "size", "start", "end",
                "duration");
    for (const kw::remote::RecListRow& row : kw::remote::RecListRows(r.entries))
      std::printf("%s  %-40s %12s  %-19s  %-19s  %s\n", row.index.c_str(), row.name.c_str(),
                  row.size.c_str(), row.start.c_str(), row.end.c_str(), row.duration.c_str());
    std::printf("%d file%s\n", rows, rows == 1 ? "" : "s");
  }
  std::fflush(stdout);
  RequireComplete(r);
  return 0;
}

// The display targets of the one player a command runs.
kw::remote::RecPlayer* g_player = nullptr;
// The display callbacks take no context pointer, so they reach the player through g_player and
// answer 0 while no player is set.
unsigned char AddPlayerTarget(int, TxDspInfo* info) {
  return g_player && g_player->AddTarget(info) ? 1 : 0;
}
unsigned char RemovePlayerTarget(int, TxDspInfo* info) {
  return g_player && g_player->RemoveTarget(info) ? 1 : 0;
}

// Finds NAME with a search and opens it once with a RecClient, only to read the picture size for
// the window. It then streams the file with a RecPlayer, waits up to 20 s for the connection,
// raises the speed, can seek, and polls every 100 ms until the file ends, time is up, the
// connection drops or a signal arrives.
int RunRemotePlay(const Options& o) {
  const std::string name = o.args.size() > 1 ? o.args[1] : "";
  if (name.empty()) throw CliError("remote play needs the file's NAME", kExitUsage);
  const int seconds = o.IntFlag("seconds", 0);
  const int speed = o.IntFlag("speed", 1);
  const std::string pngDir = o.Flag("png").value_or("");
  if (seconds < 0 || speed < 1 || speed > 32)
    throw CliError("--seconds must be 0 or more, --speed 1 to 32", kExitUsage);
  if (!pngDir.empty()) PreparePngDir(pngDir);
  const RecSearchResult found = RemoteSearch(o, SearchFrom(o), SearchTo(o));
  const RecFileEntry* entry = nullptr;
  for (const RecFileEntry& e : found.entries)
    if (e.Name() == name) entry = &e;
  if (!entry)
    throw CliError("no file " + name + " in the search (see --chl, --alarm, --from, --to)");

  // The picture size for the window, from the file's header.
  RecClient client;
  Require(client.Connect(RemoteLogin(o)), "cannot log in to the record server at " + o.Address());
  RecStatus opened = RecStatus::kOk;
  const auto header = client.Open(*entry, &opened);
  Require(opened, "cannot open " + name);
  client.Close();

  InterruptGuard guard({SIGINT, SIGTERM});
  std::shared_ptr<kw::remote::RecPlayer> player =
      kw::remote::RecPlayer::Create({RemoteLogin(o), *entry, {}}, {}, false);
  // Locals are destroyed in reverse order, so the view made after this Closer goes first and
  // removes its display targets while g_player is still set. Only then does the Closer clear
  // g_player and release the player.
  struct Closer {
    std::shared_ptr<kw::remote::RecPlayer>& p;
    ~Closer() {
      g_player = nullptr;
      kw::CloseAndRelease(std::move(p));
    }
  } closer{player};
  player->SetMute(true);
  g_player = player.get();
  OffscreenView view(0, 0, header->Width(), header->Height(),
                     {&AddPlayerTarget, &RemovePlayerTarget});
  player->Play();
  const auto start = std::chrono::steady_clock::now();
  // The loop ends on connection, on an error, or after 20 s, checking every 20 ms.
  while (!player->Status().connected && player->Status().lastError == RecStatus::kOk &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A reported error throws first; a player that is still not connected afterwards means the 20 s
  // ran out.
  Require(player->Status().lastError, "cannot play " + name);
  if (!player->Status().connected)
    throw CliError("cannot play " + name + ": no answer", kExitTimedOut);
  while (player->Status().speed < speed) player->FastForward();
  if (const auto seek = o.Flag("seek")) {
    // The --seek value is parsed as an integer and applied as one drag, from BeginDrag to EndDrag.
    player->BeginDrag();
    player->DragTo(ParseInt(*seek, "--seek"));
    player->EndDrag();
  }

  ProgressBar bar;
  uint64_t lastFrames = 0;
  auto lastFrameAt = std::chrono::steady_clock::now();
  int shot = 0;
  const char* why = "end of the file";
  // Each tick sleeps 100 ms, so a PNG is saved every tenth tick, about once a second, numbered 1,
  // 2, 3 and so on. The loop leaves on a signal, a lost connection or --seconds elapsed, each with
  // its own reason. It also leaves after 2 s without a new frame, but only once some frame has
  // come.
  for (int tick = 1;; ++tick) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto s = player->Status();
    const auto now = std::chrono::steady_clock::now();
    if (s.frames != lastFrames) lastFrameAt = now;
    lastFrames = s.frames;
    bar.Show(static_cast<uint64_t>(s.position), static_cast<uint64_t>(s.maximum));
    if (!pngDir.empty() && tick % 10 == 0 && view.Pictures() > 0) {
      const std::string path = SaveFramePng(view, pngDir, ++shot);
      (void)path;
    }
    if (InterruptSignal() != 0) {
      why = "interrupted";
      break;
    }
    if (!s.connected) {
      why = "the record server closed the connection";
      break;
    }
    if (seconds > 0 && now - start >= std::chrono::seconds(seconds)) {
      why = "time is up";
      break;
    }
    // The server sends nothing after the file's last frame.
    if (s.frames > 0 && now - lastFrameAt > std::chrono::seconds(2)) break;
  }
  bar.Finish();
  const auto s = player->Status();
  std::printf("%s: %" PRIu64 " frames (%" PRIu64 " video), %" PRIu64
              " bytes, %d pictures drawn%s%s\n",
              why, s.frames, s.videoFrames, s.bytes, view.Pictures(), shot > 0 ? ", PNGs in " : "",
              shot > 0 ? pngDir.c_str() : "");
  // An interrupt returns 128 plus the signal before the check for frames.
  if (InterruptSignal() != 0) return 128 + InterruptSignal();
  if (s.frames == 0) throw CliError("no frame arrived");
  return 0;
}

// Each entry pairs a subcommand name with the function that runs it.
struct RemoteCommand {
  const char* name;
  int (*run)(const Options&);
};
// The subcommands of "remote"; each checks its own arguments.
const RemoteCommand kRemoteCommands[] = {
    {"search", RunRemoteSearch},
    {"play", RunRemotePlay},
    {"download", RunRemoteDownload},
    {"backfill", RunRemoteBackfill},
};

}  // namespace

// Runs the first entry whose name equals the first argument. Otherwise the error lists every name,
// as in "remote takes search, play, download, backfill, not x".
int RunRemote(const Options& o) {
  for (const RemoteCommand& c : kRemoteCommands)
    if (o.args[0] == c.name) return c.run(o);
  std::string names;
  for (const RemoteCommand& c : kRemoteCommands)
    names += std::string(names.empty() ? "" : ", ") + c.name;
  throw CliError("remote takes " + names + ", not " + o.args[0], kExitUsage);
}

}  // namespace kwcli
