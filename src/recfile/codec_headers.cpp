/*
 * Scans byte streams for 00 00 01 start codes to pull out decoder set-up data: the H.264 SPS and
 * PPS units of an access unit, each given a four-byte start code, and the MPEG-4 headers before a
 * key frame's first VOP.
 */
#include "recfile/codec_headers.h"

namespace kw::recfile {
namespace {

// Offset of the next 00 00 01 start code at or after from, or data.size().
std::size_t NextStartCode(std::span<const uint8_t> data, std::size_t from) {
  for (std::size_t i = from; i + 3 <= data.size(); ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
  return data.size();
}

}  // namespace

std::vector<uint8_t> H264ParameterSets(std::span<const uint8_t> accessUnit) {
  constexpr uint8_t kSps = 7, kPps = 8;
  static constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
  std::vector<uint8_t> out;
  std::size_t at = NextStartCode(accessUnit, 0);
  while (at < accessUnit.size()) {
    const std::size_t begin = at + 3;
    std::size_t end = NextStartCode(accessUnit, begin);
    at = end;
    // A 4-byte start code leaves its leading zero behind the unit before it.
    while (end > begin && accessUnit[end - 1] == 0) --end;
    // Two start codes back to back leave an empty unit, which adds nothing.
    if (end <= begin) continue;
    // The low five bits of a unit's first byte are its type.
    const uint8_t type = accessUnit[begin] & 0x1F;
    if (type != kSps && type != kPps) continue;
    out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
    out.insert(out.end(), accessUnit.begin() + static_cast<std::ptrdiff_t>(begin),
               accessUnit.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return out;
}

std::vector<uint8_t> Mpeg4Headers(std::span<const uint8_t> keyFrame) {
  constexpr uint8_t kVop = 0xB6;
  // A frame that does not begin with a start code yields no headers.
  if (NextStartCode(keyFrame, 0) != 0) return {};
  for (std::size_t at = 0; at < keyFrame.size(); at = NextStartCode(keyFrame, at + 3)) {
    if (at + 3 < keyFrame.size() && keyFrame[at + 3] == kVop) {
      // A VOP at offset 0 has no headers before it; with headers at 0 and the VOP start code at
      // offset 20, the first 20 bytes are returned.
      if (at == 0) return {};
      return {keyFrame.begin(), keyFrame.begin() + static_cast<std::ptrdiff_t>(at)};
    }
  }
  return {};
}

}  // namespace kw::recfile
