#include "recfile/record_info.h"

#include <algorithm>
#include <optional>

namespace kw::recfile {

std::string RecordFault::Text() const {
  if (!BrokenLink()) return DamageText(tail);
  return "broken link " + std::to_string(link) + " (latest key frame " + std::to_string(expected) +
         ")";
}

OpenResult ScanRecord(const std::string& path, RecordInfo& info) {
  RecordReader reader;
  if (const OpenResult r = reader.Open(path); r != OpenResult::kOk) return r;
  RecordInfo out;
  out.header = reader.Header();
  out.headerLength = out.header.FileLength();

  std::optional<uint64_t> lastKey;  // offset of the latest key frame
  uint64_t videoFrames = 0;         // video frames read so far
  uint64_t lastKeyIndex = 0;        // their count at the latest key frame
  uint64_t gapSum = 0;
  RecordFrame f;
  ReadResult r;
  while ((r = reader.Next(f)) == ReadResult::kFrame) {
    if (out.Frames() == 0) out.firstTime = f.head.Time;
    out.lastTime = f.head.Time;
    const bool key = f.IsKey();
    if (key && lastKey) {
      const uint64_t gap = videoFrames - lastKeyIndex;
      out.spacing.min = out.spacing.gaps == 0 ? gap : std::min(out.spacing.min, gap);
      out.spacing.max = std::max(out.spacing.max, gap);
      gapSum += gap;
      ++out.spacing.gaps;
    }
    // A key frame links to the key frame before it, the first one to itself; every other
    // frame to the latest key frame.
    const std::optional<uint64_t> expected = key ? lastKey.value_or(f.offset) : lastKey;
    if (!expected) {
      ++out.beforeFirstKey;
    } else if (f.head.LastIFramePos != *expected) {
      if (out.faults.size() < RecordInfo::kMaxListed)
        out.faults.push_back({f.offset, Damage::kNone, f.head.LastIFramePos, *expected});
      ++out.brokenLinks;
    }
    if (key) {
      lastKey = f.offset;
      lastKeyIndex = videoFrames;
    }
    if (f.IsVideo()) ++videoFrames;
    (key ? out.videoKey : f.IsVideo() ? out.videoOther : out.audio)++;
  }
  out.framesEnd = reader.Position();
  out.fileSize = reader.Size();
  if (r == ReadResult::kDamaged)
    out.faults.push_back({reader.Position(), reader.LastDamage(), 0, 0});
  if (out.spacing.gaps > 0)
    out.spacing.mean = static_cast<double>(gapSum) / static_cast<double>(out.spacing.gaps);
  info = std::move(out);
  return OpenResult::kOk;
}

}  // namespace kw::recfile
