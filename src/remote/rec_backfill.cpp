/*
 * Finds the seconds of a time window that no local record file of a channel covers, and fills them
 * from recordings fetched through the caller's BackfillSteps. LocalCoverage reads every ".ra2"
 * file under the folder through FileStretch, then sorts and merges the per-file stretches;
 * MissingStretches walks that sorted, merged list against the window to find the holes. Backfill
 * searches the window and fetches each listed recording that overlaps a hole to a temporary file.
 * It cuts that file once per hole it overlaps with CutRecord, removes it, and scans the folder
 * again to report what is still missing.
 */
#include "remote/rec_backfill.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "recfile/frame_linker.h"
#include "recfile/record_naming.h"
#include "recfile/record_reader.h"

namespace kw::remote {
namespace {

namespace fs = std::filesystem;
// Frame times are in microseconds, while stretches are in whole seconds.
constexpr int64_t kMicros = 1'000'000;

// The stretch the frames of channel in one record file cover; nothing when it holds none.
std::optional<Stretch> FileStretch(const std::string& path, int channel) {
  recfile::RecordReader reader;
  // A file that cannot be opened counts as covering nothing, the same as one with no frame of
  // channel.
  if (reader.Open(path) != recfile::OpenResult::kOk) return std::nullopt;
  recfile::RecordFrame frame;
  std::optional<Stretch> s;
  while (reader.Next(frame) == recfile::ReadResult::kFrame) {
    if (frame.head.Channel != channel) continue;
    // The time is truncated to its second: a frame at 12,500,000 µs lies in second 12 and covers
    // [12, 13).
    const auto second = static_cast<int64_t>(frame.head.Time / kMicros);
    if (!s) s = Stretch{second, second + 1};
    s->from = std::min(s->from, second);
    s->to = std::max(s->to, second + 1);
  }
  return s;
}

}  // namespace

std::vector<Stretch> LocalCoverage(const std::string& folder, int channel) {
  std::vector<Stretch> spans;
  std::error_code ec;
  // The error_code overloads end the scan quietly on an unreadable folder or entry, keeping the
  // stretches found so far instead of throwing.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".ra2") continue;
    if (auto s = FileStretch(it->path().string(), channel)) spans.push_back(*s);
  }
  std::sort(spans.begin(), spans.end(),
            [](const Stretch& a, const Stretch& b) { return a.from < b.from; });
  std::vector<Stretch> merged;
  for (const Stretch& s : spans) {
    // Stretches that touch are merged as well as ones that overlap: [10,20) and [20,30) become
    // [10,30).
    if (!merged.empty() && s.from <= merged.back().to) {
      merged.back().to = std::max(merged.back().to, s.to);
    } else {
      merged.push_back(s);
    }
  }
  return merged;
}

std::vector<Stretch> MissingStretches(const std::vector<Stretch>& covered, Stretch window,
                                      int64_t minHoleSeconds) {
  std::vector<Stretch> holes;
  // at is the first second of the window not yet accounted for, either as covered or as a hole.
  int64_t at = window.from;
  auto addHole = [&](int64_t to) {
    // A gap must be at least one second long even when minHoleSeconds is 0 or negative, so empty
    // gaps are never reported.
    if (to - at >= std::max<int64_t>(minHoleSeconds, 1)) holes.push_back({at, to});
  };
  // Example: window [0,100), covered [10,20) and [50,120), minimum 5. This gives hole [0,10), then
  // at=20, then hole [20,50), then at=120, which ends the window.
  for (const Stretch& c : covered) {
    if (c.to <= at) continue;
    // The list is sorted by from, so no later stretch can reach into the window.
    if (c.from >= window.to) break;
    addHole(std::min(c.from, window.to));
    at = std::max(at, c.to);
    if (at >= window.to) return holes;
  }
  addHole(window.to);
  return holes;
}

CutResult CutRecord(const std::string& source, Stretch stretch, const std::string& folder,
                    int channel) {
  CutResult result;
  recfile::RecordReader reader;
  if (const auto r = reader.Open(source); r != recfile::OpenResult::kOk) {
    result.error = source + ": " + recfile::OpenResultText(r);
    return result;
  }
  // Converts the stretch's seconds into the microsecond frame times read below.
  const uint64_t from = static_cast<uint64_t>(stretch.from) * kMicros;
  const uint64_t to = static_cast<uint64_t>(stretch.to) * kMicros;

  // First pass: where the cut begins. The stretch must hold a frame of the channel; the
  // cut then begins at the latest key frame at or before the stretch's start, or at the
  // first key frame inside it when the file has none before.
  recfile::RecordFrame frame;
  std::optional<uint64_t> keyBefore, keyInside;
  bool anyInside = false;
  while (reader.Next(frame) == recfile::ReadResult::kFrame) {
    if (frame.head.Channel != channel) continue;
    const uint64_t t = frame.head.Time;
    if (t >= to) break;
    if (t >= from) anyInside = true;
    if (frame.IsKey()) {
      if (t <= from) {
        keyBefore = frame.offset;
      } else if (!keyInside) {
        keyInside = frame.offset;
      }
    }
    // Once a frame past the start is seen with a key frame known, the choice is final. Example:
    // key frames at 8 s and 14 s with stretch [10,20) give the 8 s offset.
    if (t > from && (keyBefore || keyInside)) break;
  }
  const std::optional<uint64_t> start = keyBefore ? keyBefore : keyInside;
  // An empty result with no error means there was nothing to cut. The cause is no channel frame in
  // the stretch, no usable key frame, or a failed seek.
  if (!anyInside || !start || !reader.Seek(*start)) return result;  // nothing to cut

  recfile::RecordFile out;
  recfile::FrameLinker linker;
  uint64_t lastTime = 0;
  // The second pass starts at the chosen key frame, so it can copy frames from before the
  // stretch's start.
  while (reader.Next(frame) == recfile::ReadResult::kFrame) {
    if (frame.head.Time >= to) break;
    if (frame.head.Channel != channel) continue;
    // The output file is created at the first copied frame, and its header's start time is set to
    // that frame's second.
    if (!out.IsOpen()) {
      recfile::RecordHeader header = reader.Header();
      const auto startSecond = static_cast<int64_t>(frame.head.Time / kMicros);
      header.SetI32(recfile::RHL::kStartTime, static_cast<int32_t>(startSecond));
      if (!recfile::CreateRecordFile(folder, "", channel, startSecond, header, out, result.error)) {
        return result;
      }
    }
    // Rewrites the frame's key-frame link for its place in the new file; this must happen before
    // the append.
    linker.Place(frame.bytes);
    const uint64_t before = out.End();
    if (out.Append(frame.bytes) != frame.bytes.size()) {
      // A full disk: the file keeps its whole frames only, and the cut is reported.
      out.CutTo(before);
      result.error = out.Path() + ": cannot write";
      break;
    }
    lastTime = frame.head.Time;
    ++result.frames;
  }
  if (!out.IsOpen()) return result;
  result.path = out.Path();
  const auto finished = out.Finish(static_cast<uint32_t>(lastTime / kMicros));
  // When Finish removes the file, the path is cleared so the caller never lists it as written.
  if (finished.removed) result.path.clear();
  return result;
}

namespace {

bool Overlaps(const RemoteRecording& rec, Stretch hole, int64_t windowEnd) {
  // A nonzero end is an inclusive second, hence the +1; end 0 (still recording) is taken to run to
  // the window's end. Example: [100,200] overlaps hole [200,210).
  const int64_t end = rec.end > 0 ? rec.end + 1 : windowEnd;
  return rec.start < hole.to && end > hole.from;
}

}  // namespace

BackfillReport Backfill(const std::string& folder, int channel, Stretch window,
                        int64_t minHoleSeconds, const BackfillSteps& steps) {
  BackfillReport report;
  report.holes = MissingStretches(LocalCoverage(folder, channel), window, minHoleSeconds);
  // With no holes, the server is never searched.
  if (report.holes.empty()) return report;

  std::string error;
  // A search error is recorded, but whatever the search listed is still used.
  const std::vector<RemoteRecording> listed = steps.search(window, error);
  if (!error.empty()) report.errors.push_back("search: " + error);
  std::vector<const RemoteRecording*> wanted;
  for (const RemoteRecording& rec : listed) {
    for (const Stretch& hole : report.holes) {
      if (Overlaps(rec, hole, window.to)) {
        // Each recording is taken once even when it overlaps several holes. The pointers stay
        // valid because listed outlives the loop.
        wanted.push_back(&rec);
        break;
      }
    }
  }
  int index = 0;
  for (const RemoteRecording* rec : wanted) {
    if (steps.fetching) steps.fetching(*rec, ++index, static_cast<int>(wanted.size()));
    const std::string local = LocalFileName(rec->name);
    if (local.empty()) {
      report.errors.push_back(rec->name + ": no usable file name");
      continue;
    }
    // Not a record file name, so a fetch left behind is never taken for a recording.
    const std::string temp = (fs::path(folder) / ("." + local + ".fetch")).string();
    const DownloadResult got = steps.fetch(*rec, temp);
    if (got.status != DownloadStatus::kDone) {
      report.errors.push_back(rec->name + ": " + got.error);
      continue;
    }
    ++report.fetched;
    for (const Stretch& hole : report.holes) {
      if (!Overlaps(*rec, hole, window.to)) continue;
      // One download can fill several holes, and one hole can get files from several recordings.
      const CutResult cut = CutRecord(temp, hole, folder, channel);
      if (!cut.error.empty()) report.errors.push_back(rec->name + ": " + cut.error);
      if (!cut.path.empty()) report.written.push_back(cut.path);
    }
    std::error_code ec;
    // The temporary file is removed whether or not the cuts succeeded.
    fs::remove(temp, ec);
  }
  // Coverage is read again, so files written above close their holes.
  report.stillMissing = MissingStretches(LocalCoverage(folder, channel), window, minHoleSeconds);
  return report;
}

}  // namespace kw::remote
