#pragma once
// A look through a whole record file: its header, what frames it holds, how far apart
// its key frames are, the time it spans, and every fault found: a damaged tail (why
// reading stopped) and each frame whose back link is not the latest key frame before
// it (the first key frame must link to itself).
#include <cstdint>
#include <string>
#include <vector>

#include "recfile/record_header.h"
#include "recfile/record_reader.h"

namespace kw::recfile {

struct RecordFault {
  uint64_t offset = 0;
  Damage tail = Damage::kNone;  // set for a damaged tail; kNone for a broken link
  uint32_t link = 0;            // a broken link: what the frame holds
  uint64_t expected = 0;        // and what it should hold
  bool BrokenLink() const { return tail == Damage::kNone; }
  std::string Text() const;
};

struct KeySpacing {
  uint64_t gaps = 0;  // pairs of consecutive key frames
  uint64_t min = 0;   // video frames from a key frame to the next
  uint64_t max = 0;
  double mean = 0;
};

struct RecordInfo {
  RecordHeader header;
  uint64_t fileSize = 0;      // from the file system
  uint64_t headerLength = 0;  // what the header claims
  uint64_t framesEnd = 0;     // offset behind the last whole frame
  uint64_t videoKey = 0, videoOther = 0, audio = 0;
  uint64_t beforeFirstKey = 0;  // frames in front of the first key frame (links unchecked)
  KeySpacing spacing;
  uint64_t firstTime = 0, lastTime = 0;  // microseconds, of the first and last frame
  uint64_t brokenLinks = 0;
  // Faults in file order; broken links are listed up to kMaxListed, all are counted.
  std::vector<RecordFault> faults;
  static constexpr std::size_t kMaxListed = 100;

  uint64_t Frames() const { return videoKey + videoOther + audio; }
  uint64_t DurationUs() const { return lastTime > firstTime ? lastTime - firstTime : 0; }
  // The writer never closed the file (its length field is still 0).
  bool WriterDied() const { return headerLength == 0; }
  bool LengthMatches() const { return headerLength == fileSize; }
};

// Reads the whole file. Anything but kOk leaves info untouched.
OpenResult ScanRecord(const std::string& path, RecordInfo& info);

}  // namespace kw::recfile
