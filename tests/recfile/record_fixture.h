#pragma once
// Builds small record files for tests: frames with chosen kinds, sizes and times,
// written through the library's own file writer and linker, so their offsets and links
// are known.
#include <cstdint>
#include <string>
#include <vector>

#include "recfile/frame_linker.h"
#include "recfile/record_file.h"
#include "recfile/record_header.h"
#include "stream/frame_head.h"

namespace kw::recfile::testing {

struct FrameDesc {
  bool video = true;
  bool key = false;
  uint32_t payload = 100;
  uint64_t timeUs = 0;
  std::vector<uint8_t> data = {};  // the payload; when empty, `payload` bytes of filler
};

struct BuiltFile {
  std::string path;
  std::vector<uint64_t> offsets;  // where each frame starts
  std::vector<uint32_t> links;    // the LastIFramePos each frame got
  uint64_t size = 0;
};

inline RecordHeader SampleHeader(int width = 352, int height = 288, int videoType = 2) {
  RecordHeader h;
  h.SetI32(RHL::kDevType, 11);
  h.SetI32(RHL::kOne1, 1);
  h.SetI32(RHL::kOne2, 1);
  h.SetI32(RHL::kWidth, width);
  h.SetI32(RHL::kHeight, height);
  h.SetI32(RHL::kVideoType, videoType);
  h.SetI32(RHL::kFrameRate, 25);
  h.SetText(RHL::kDevName, RHL::kDevNameSize, "cam");
  return h;
}

inline std::vector<uint8_t> MakeFrame(const FrameDesc& f, uint8_t fill = 0x5A) {
  stream::TFrameHead head;
  head.Flag = f.video ? stream::kMarkerVideo : stream::kMarkerAudio;
  head.Time = f.timeUs;
  head.IsIFrame = f.key ? 1 : 0;
  return stream::BuildFrameUnit(head,
                                f.data.empty() ? std::vector<uint8_t>(f.payload, fill) : f.data);
}

enum class Close { kYes, kNo };

// Writes header and frames to path (which must not exist) and closes the file; with
// Close::kNo the header keeps length and stop time 0, as a writer that died leaves them.
inline BuiltFile WriteRecord(const std::string& path, const std::vector<FrameDesc>& frames,
                             const RecordHeader& header = SampleHeader(),
                             Close close = Close::kYes) {
  BuiltFile out{path, {}, {}, 0};
  RecordFile file;
  if (file.Create(path, header) != RecordFile::Created::kOk) return out;
  FrameLinker linker(file.End());
  for (const auto& desc : frames) {
    auto bytes = MakeFrame(desc);
    out.offsets.push_back(linker.End());
    linker.Place(bytes);
    out.links.push_back(stream::LoadU32(bytes, stream::FrameHeadLayout::kLastIFramePos));
    file.Append(bytes);
  }
  out.size = close == Close::kYes ? file.Finish(0).length : file.End();
  return out;
}

// A GOP pattern: key frame every `gop` video frames, 40 ms apart, an audio frame after
// every video frame when withAudio.
inline std::vector<FrameDesc> Gops(int videoFrames, int gop, bool withAudio = false,
                                   uint32_t keyBytes = 2000, uint32_t otherBytes = 300) {
  std::vector<FrameDesc> v;
  uint64_t t = 1'000'000'000'000ull;
  for (int i = 0; i < videoFrames; ++i) {
    const bool key = i % gop == 0;
    v.push_back({true, key, key ? keyBytes : otherBytes, t});
    if (withAudio) v.push_back({false, false, 160, t + 1000});
    t += 40'000;
  }
  return v;
}

}  // namespace kw::recfile::testing
