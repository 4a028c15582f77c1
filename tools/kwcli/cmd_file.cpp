// kwcli file info and kwcli convert: record files on disk.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "interrupt.h"
#include "progress.h"
#include "recfile/record_convert.h"
#include "recfile/record_info.h"

namespace kwcli {
namespace {

using kw::recfile::RecordInfo;

// Wraps the text in single quotes so empty paths or paths with spaces stand out in messages;
// quotes inside the path are not escaped.
std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

// Holds the same facts PrintInfo prints; each fault's kind is "broken link" or the damage text of
// its tail.
nlohmann::json InfoJson(const std::string& path, const RecordInfo& i) {
  using kw::recfile::RHL;
  const auto& h = i.header;
  nlohmann::json faults = nlohmann::json::array();
  for (const auto& f : i.faults)
    faults.push_back({{"offset", f.offset},
                      {"kind", f.BrokenLink() ? "broken link" : kw::recfile::DamageText(f.tail)},
                      {"text", f.Text()}});
  return {
      {"file", path},
      {"size", i.fileSize},
      {"header_length", i.headerLength},
      {"writer_died", i.WriterDied()},
      {"length_matches", i.LengthMatches()},
      {"frames_end", i.framesEnd},
      {"header",
       {{"device_type", h.DevType()},
        {"device_name", h.DevName()},
        {"device_address", h.DevAddress()},
        {"start_time", h.StartTime()},
        {"stop_time", h.StopTime()},
        {"title", h.Title()},
        {"video",
         {{"standard", h.I32(RHL::kVideoStandard)},
          {"width", h.Width()},
          {"height", h.Height()},
          {"type", h.VideoType()},
          {"frame_rate", h.FrameRate()},
          {"bit_rate", h.BitRate()}}},
        {"audio",
         {{"codec", h.AudioCodec()},
          {"channels", h.Channels()},
          {"samples_per_sec", h.SamplesPerSec()},
          {"bytes_per_sec", h.BytesPerSec()},
          {"block_align", h.BlockAlign()},
          {"bits_per_sample", h.BitsPerSample()}}}}},
      {"frames",
       {{"video_key", i.videoKey},
        {"video_other", i.videoOther},
        {"audio", i.audio},
        {"before_first_key", i.beforeFirstKey}}},
      {"key_spacing",
       {{"gaps", i.spacing.gaps},
        {"min", i.spacing.min},
        {"max", i.spacing.max},
        {"mean", i.spacing.mean}}},
      {"first_time_us", i.firstTime},
      {"last_time_us", i.lastTime},
      {"duration_us", i.DurationUs()},
      {"broken_links", i.brokenLinks},
      {"faults", faults},
  };
}

// In the first line, a writer that died takes precedence over a length mismatch; a matching length
// adds no note.
void PrintInfo(const std::string& path, const RecordInfo& i) {
  const auto& h = i.header;
  std::printf("file %s: %llu bytes, header length %llu%s\n", path.c_str(),
              static_cast<unsigned long long>(i.fileSize),
              static_cast<unsigned long long>(i.headerLength),
              i.WriterDied()      ? " (never closed: the writer died)"
              : i.LengthMatches() ? ""
                                  : " (does not match the file)");
  std::printf("device type %d, name '%s', address '%s', title '%s'\n", h.DevType(),
              h.DevName().c_str(), h.DevAddress().c_str(), h.Title().c_str());
  std::printf("video %dx%d type %d at %d fps; audio codec %d, %u ch, %d Hz, %u bits\n", h.Width(),
              h.Height(), h.VideoType(), h.FrameRate(), h.AudioCodec(), h.Channels(),
              h.SamplesPerSec(), h.BitsPerSample());
  std::printf("frames: %llu video key, %llu video other, %llu audio\n",
              static_cast<unsigned long long>(i.videoKey),
              static_cast<unsigned long long>(i.videoOther),
              static_cast<unsigned long long>(i.audio));
  // Key spacing is printed only when there was at least one gap to measure.
  if (i.spacing.gaps > 0)
    std::printf("key frames every %llu..%llu video frames (mean %.1f)\n",
                static_cast<unsigned long long>(i.spacing.min),
                static_cast<unsigned long long>(i.spacing.max), i.spacing.mean);
  // Microseconds become seconds, e.g. 2500000 us prints as 2.500 s.
  std::printf(
      "duration %.3f s (frame times %llu .. %llu us)\n", static_cast<double>(i.DurationUs()) / 1e6,
      static_cast<unsigned long long>(i.firstTime), static_cast<unsigned long long>(i.lastTime));
  if (i.faults.empty()) std::printf("no damage found\n");
  for (const auto& f : i.faults)
    std::printf("damage at %llu: %s\n", static_cast<unsigned long long>(f.offset),
                f.Text().c_str());
  if (i.brokenLinks > 0)
    std::printf("%llu broken links in all\n", static_cast<unsigned long long>(i.brokenLinks));
}

// Removes a partial output; never a device or anything else that is not a plain file.
void RemoveOutput(const std::string& path) {
  // A missing path or an error from the check yields false, so nothing is removed in either case.
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
}

}  // namespace

// For "missing" and "cannot open" results it opens the file again only to learn errno; if that
// open now succeeds, the reader's own text is used with kExitFileError.
CliError RecordOpenFailed(const std::string& what, const std::string& path, int openResult) {
  const auto r = static_cast<kw::recfile::OpenResult>(openResult);
  if (r == kw::recfile::OpenResult::kMissing || r == kw::recfile::OpenResult::kCannotOpen) {
    // The reader says no more than missing or unreadable; the system says why.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileError(what, errno);
    ::close(fd);
  }
  return CliError(what + ": " + kw::recfile::OpenResultText(r), kExitFileError);
}

namespace {

// args[1] is the path because args[0] is the subcommand word "info".
int RunFileInfo(const Options& o) {
  const std::string& path = o.args[1];
  RecordInfo info;
  if (const auto r = kw::recfile::ScanRecord(path, info); r != kw::recfile::OpenResult::kOk)
    throw RecordOpenFailed(Quoted(path), path, static_cast<int>(r));
  // The replace handler substitutes invalid UTF-8 in header strings, so dump does not throw on a
  // damaged header.
  if (o.Switch("json"))
    std::cout << InfoJson(path, info).dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
              << "\n";
  else
    PrintInfo(path, info);
  return 0;
}

}  // namespace

// Both subcommands share one option set, so each one rejects the flags that belong only to the
// other.
int RunFile(const Options& o) {
  if (o.args[0] == "info") {
    if (o.Flag("png") || o.Flag("speed"))
      throw CliError("file info takes no --png or --speed", kExitUsage);
    return RunFileInfo(o);
  }
  if (o.args[0] == "play") {
    if (o.Switch("json")) throw CliError("file play takes no --json", kExitUsage);
    return RunFilePlay(o);
  }
  throw CliError("file takes info or play, not " + o.args[0], kExitUsage);
}

// Shared with the demo's conversions.
void PrintConvertResult(const std::string& dst, const kw::recfile::ConvertResult& res) {
  std::printf("%s: %llu video packets (%llu key), %llu audio packets\n", dst.c_str(),
              static_cast<unsigned long long>(res.videoPackets),
              static_cast<unsigned long long>(res.keyPackets),
              static_cast<unsigned long long>(res.audioPackets));
  // fpsGuessed means the header's frame rate could not be used, so the conversion fell back to 25
  // fps.
  if (res.fpsGuessed) std::printf("note: the header's frame rate is unusable; 25 fps taken\n");
  if (!res.audioNote.empty())
    std::printf("note: %s (%llu frames skipped)\n", res.audioNote.c_str(),
                static_cast<unsigned long long>(res.skippedFrames));
  if (res.endedAtDamage) std::printf("note: the source ends in a damaged frame\n");
}

int RunConvert(const Options& o) {
  const std::string& src = o.args[0];
  const std::string& dst = o.args[1];
  // Refuses an existing destination before any work unless --force is given.
  RefuseExistingOutput(dst, o.Switch("force"));
  // The guard stays alive for the whole conversion; the progress callback polls InterruptSignal()
  // and sets cancel, which ConvertRecord reads through &cancel.
  InterruptGuard interrupt;
  ProgressBar bar;
  int cancel = 0;
  const auto res =
      kw::recfile::ConvertRecord(src, dst, &cancel, [&](const kw::recfile::ConvertProgress& p) {
        bar.Show(p.position, p.size);
        if (InterruptSignal() != 0) cancel = 1;
      });
  // The bar is completed only on success, so a failure message is not preceded by a full bar.
  if (res.ok()) bar.Finish();
  if (!res.ok()) {
    // A conversion that did not run to the end leaves no partial output behind.
    if (res.status == kw::recfile::ConvertStatus::kCancelled ||
        res.status == kw::recfile::ConvertStatus::kWriteFailed)
      RemoveOutput(dst);
    std::string why = kw::recfile::ConvertStatusText(res.status);
    if (!res.detail.empty()) why += " (" + res.detail + ")";
    // A cancelled conversion exits with 128 + SIGINT = 130 even if the signal that stopped it was
    // a different one; every other failure exits with kExitFileError.
    throw CliError(Quoted(src) + " -> " + Quoted(dst) + ": " + why,
                   res.status == kw::recfile::ConvertStatus::kCancelled ? kExitInterrupted + SIGINT
                                                                        : kExitFileError);
  }
  PrintConvertResult(dst, res);
  return 0;
}

}  // namespace kwcli
