#pragma once
// The library's moving test pattern (media::TestPatternEncoder: MPEG-4 part 2, Motion
// JPEG, or H.264 through libx264 when FFmpeg has it) encoded on the fly, with a sine
// tone as sound.
#include <memory>
#include <string>

#include "frame_source.h"

namespace kw::sim {

struct PatternOptions {
  VideoFormat video{VideoCodec::Mpeg4, 352, 288, 25, 25};
  AudioFormat audio{};
  int bitRateKbps = 0;  // kilobits (of 1024 bits) a second; 0: the encoder's own choice
};

// Null (and *error set) when the encoder is missing or refuses the options.
std::unique_ptr<FrameSource> MakeTestPatternSource(const PatternOptions& options,
                                                   std::string* error);

}  // namespace kw::sim
