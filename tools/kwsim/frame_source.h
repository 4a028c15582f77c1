#pragma once
// Where the simulated device takes its streams from. A stream connection owns one
// source from the moment the client asks for the streams; the source is used on that
// connection's thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kw::sim {

// Codec numbers as the device's video record carries them.
enum class VideoCodec : int { Mpeg4 = 0, Mjpeg = 1, H264 = 2 };

struct VideoFormat {
  VideoCodec codec = VideoCodec::Mpeg4;
  int width = 0;
  int height = 0;
  int fps = 25;
  int gop = 25;  // frames from one key frame to the next
};

// The sound format the device announces; blocks are PCM in this format.
struct AudioFormat {
  int channels = 1;
  int sampleRate = 8000;
  int bitsPerSample = 16;
  int blockBytes = 1024;  // bytes per audio unit
  int BlockAlign() const { return channels * bitsPerSample / 8; }
  int BytesPerSecond() const { return sampleRate * BlockAlign(); }
};

struct VideoFrame {
  std::vector<uint8_t> data;
  bool key = false;
  uint64_t ptsUs = 0;  // from the start of the stream, increasing
};

struct AudioBlock {
  std::vector<uint8_t> pcm;
  uint64_t ptsUs = 0;
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual VideoFormat Video() const = 0;
  virtual AudioFormat Audio() const = 0;
  // The next encoded video frame; false when the source failed (the stream then ends).
  virtual bool NextVideo(VideoFrame& out) = 0;
  // The next PCM block; false when the source has no sound.
  virtual bool NextAudio(AudioBlock& out) = 0;
};

// Makes a fresh source for a stream; on failure returns null and says why in *error.
using FrameSourceFactory = std::function<std::unique_ptr<FrameSource>(std::string* error)>;

}  // namespace kw::sim
