#pragma once
// Serves an encoded clip file (.mp4, .avi, .mkv, raw .h264/.m4v ...) as the device's
// video: its packets go out unchanged but in the stream form a client decodes (H.264 in
// start-code form, MPEG-4 with its stream headers before every key frame), with the
// container's key flags and time stamps. The clip starts again at its end. The sound is
// a sine tone.
#include <memory>
#include <string>

#include "frame_source.h"
#include "test_pattern_source.h"

namespace kw::sim {

// Null (and *error set) when the file cannot be read or holds no MPEG-4, Motion JPEG or
// H.264 video.
std::unique_ptr<FrameSource> OpenClipSource(const std::string& path, const AudioFormat& audio,
                                            std::string* error);

// The streams of the clip when one is named, else of the generated test picture.
FrameSourceFactory MakeSourceFactory(const std::string& clipPath, const PatternOptions& pattern);

}  // namespace kw::sim
