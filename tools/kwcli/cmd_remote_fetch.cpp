// kwcli remote download and remote backfill: recordings fetched from a record server,
// by TFTP from the server or by HTTP from the device when the two are one host, with a
// progress bar; Ctrl-C cancels and leaves no partial file.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "interrupt.h"
#include "platform/file_util.h"
#include "progress.h"
#include "remote/rec_backfill.h"
#include "remote/rec_client.h"
#include "remote/rec_download.h"
#include "remote/rec_list_rows.h"
#include "remote_cli.h"

namespace kwcli {
namespace {

namespace rm = kw::remote;

// Where a recording of the server comes from: TFTP from the server, or HTTP from the
// device when the server and the device are the same host.
std::string SourceUrl(const Options& o, const std::string& name) {
  // The device downloads over HTTP, on --http-port (default 80), when DownloadsByHttp holds for
  // the server's host and the device address. Otherwise the server downloads over TFTP, on
  // --tftp-port (default kTftpPort).
  const rm::RecServerLogin login = RemoteLogin(o);
  if (rm::DownloadsByHttp(login.host, login.devAddress))
    return rm::HttpUrl(login.devAddress, o.IntFlag("http-port", 80), name);
  return rm::TftpUrl(login.host, o.IntFlag("tftp-port", rm::kTftpPort), name);
}

// Runs one download with a progress bar; Ctrl-C cancels it.
rm::DownloadResult FetchWithBar(const std::string& url, const std::string& local, uint64_t size) {
  // The progress callback is the only place that polls for a signal: it sets the cancel flag
  // handed to Download. The bar is drawn only when the total is known. A finished download
  // completes the bar, and any other result just ends the progress line.
  ProgressBar bar;
  std::atomic<bool> cancel{false};
  rm::DownloadRequest r;
  r.url = url;
  r.localPath = local;
  r.expectedSize = size;
  r.cancel = &cancel;
  r.progress = [&](uint64_t bytes, uint64_t total) {
    if (InterruptSignal() != 0) cancel = true;
    if (total > 0) bar.Show(bytes, total);
  };
  const rm::DownloadResult result = rm::Download(r);
  if (result.status == rm::DownloadStatus::kDone) {
    bar.Finish();
  } else {
    EndProgressLine();
  }
  return result;
}

std::string FolderFlag(const Options& o) {
  std::string dir = o.Flag("out").value_or(rm::DownloadFolder());
  // A trailing slash is added so that the folder plus a file name forms a path; for example "out"
  // becomes "out/".
  if (!dir.empty() && dir.back() != '/') dir += '/';
  if (!kw::EnsureFolder(dir)) throw CliError("cannot make the folder " + dir, kExitFileError);
  return dir;
}

}  // namespace

int RunRemoteDownload(const Options& o) {
  if (o.args.size() < 2) throw CliError("remote download needs the file's NAME", kExitUsage);
  const std::string& name = o.args[1];
  // A name from which no local file name can be made is a usage error, raised before any folder is
  // made or any connection opened.
  const std::string local = rm::LocalFileName(name);
  if (local.empty()) throw CliError("no local file name can be made of '" + name + "'", kExitUsage);
  const std::string path = FolderFlag(o) + local;
  InterruptGuard guard({SIGINT, SIGTERM});
  const rm::DownloadResult r = FetchWithBar(SourceUrl(o, name), path, 0);
  // A cancelled download counts as an interrupt only when a signal was recorded, and then exits
  // with kExitInterrupted plus the signal. Any other failure exits with kExitFailure.
  if (r.status == rm::DownloadStatus::kCancelled && InterruptSignal() != 0)
    return kExitInterrupted + InterruptSignal();
  if (r.status != rm::DownloadStatus::kDone)
    throw CliError("download of " + name + " failed: " + r.error, kExitFailure);
  std::printf("%s: %llu bytes\n", path.c_str(), static_cast<unsigned long long>(r.bytes));
  return kExitOk;
}

namespace {

// Both ends are cast to int32_t for RecTimeText, e.g. "start .. end".
std::string StretchText(const rm::Stretch& s) {
  return rm::RecTimeText(static_cast<int32_t>(s.from)) + " .. " +
         rm::RecTimeText(static_cast<int32_t>(s.to));
}

}  // namespace

// Needs --from, --to and --out, with --to later than --from. Backfill gets three steps: a search
// of the record server, a notice printed to stderr per recording fetched, and a download with a
// progress bar. The report lists holes found, files written and stretches still missing, followed
// by a count line.
int RunRemoteBackfill(const Options& o) {
  if (!o.Flag("from") || !o.Flag("to") || !o.Flag("out"))
    throw CliError("remote backfill needs --from, --to and --out", kExitUsage);
  const rm::Stretch window{ParseTime(*o.Flag("from"), "--from"), ParseTime(*o.Flag("to"), "--to")};
  if (window.to <= window.from) throw CliError("--to must be later than --from", kExitUsage);
  const std::string dir = FolderFlag(o);
  const int chl = o.IntFlag("chl", 0);
  InterruptGuard guard({SIGINT, SIGTERM});

  rm::BackfillSteps steps;
  // A CliError from RemoteSearch becomes the step's error text instead of ending the command. An
  // incomplete search still returns the entries it did get, together with an error.
  steps.search = [&](rm::Stretch w, std::string& error) {
    std::vector<rm::RemoteRecording> out;
    try {
      const rm::RecSearchResult r =
          RemoteSearch(o, static_cast<int32_t>(w.from), static_cast<int32_t>(w.to));
      if (!r.Complete()) error = "incomplete: " + std::string(rm::SearchEndText(r.end));
      for (const rm::RecFileEntry& e : r.entries)
        out.push_back({e.Name(), e.startTime, e.endTime, e.size});
    } catch (const CliError& e) {
      error = e.what();
    }
    return out;
  };
  steps.fetching = [](const rm::RemoteRecording& rec, int index, int count) {
    std::fprintf(stderr, "fetching %d/%d %s\n", index, count, rec.name.c_str());
  };
  steps.fetch = [&](const rm::RemoteRecording& rec, const std::string& local) {
    // Once a signal was recorded, every later fetch returns cancelled without opening a
    // connection.
    if (InterruptSignal() != 0)
      return rm::DownloadResult{rm::DownloadStatus::kCancelled, 0, "interrupted"};
    return FetchWithBar(SourceUrl(o, rec.name), local, rec.size);
  };
  const rm::BackfillReport report = rm::Backfill(dir, chl, window, 2, steps);
  for (const rm::Stretch& h : report.holes) std::printf("missing   %s\n", StretchText(h).c_str());
  for (const std::string& f : report.written) std::printf("written   %s\n", f.c_str());
  for (const rm::Stretch& h : report.stillMissing)
    std::printf("no record %s\n", StretchText(h).c_str());
  std::printf("%zu hole%s, %d recording%s fetched, %zu file%s written\n", report.holes.size(),
              report.holes.size() == 1 ? "" : "s", report.fetched, report.fetched == 1 ? "" : "s",
              report.written.size(), report.written.size() == 1 ? "" : "s");
  // Errors go to stderr after the summary. A signal takes precedence over errors in the exit code.
  for (const std::string& e : report.errors) std::fprintf(stderr, "kwcli: %s\n", e.c_str());
  if (InterruptSignal() != 0) return kExitInterrupted + InterruptSignal();
  return report.errors.empty() ? kExitOk : kExitFailure;
}

}  // namespace kwcli
