#pragma once
// The decoder set-up bytes some containers want beside the stream (MP4 and Matroska
// keep them in the track header), taken from a recorded key frame. Cameras send them
// in-band: H.264 key frames carry their SPS and PPS, MPEG-4 part 2 key frames start with
// the VOS/VO/VOL headers.
#include <cstdint>
#include <span>
#include <vector>

namespace kw::recfile {

// The SPS and PPS NAL units of an H.264 Annex B access unit, each behind a 4-byte start
// code; empty when it holds none.
std::vector<uint8_t> H264ParameterSets(std::span<const uint8_t> accessUnit);

// The MPEG-4 part 2 headers in front of a key frame's first VOP; empty when the frame
// does not begin with a start code or has no VOP behind its headers.
std::vector<uint8_t> Mpeg4Headers(std::span<const uint8_t> keyFrame);

}  // namespace kw::recfile
