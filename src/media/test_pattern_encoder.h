#pragma once
// Encodes a moving test pattern into real compressed video (MPEG-4 part 2, Motion JPEG,
// H.264) and a sine tone into MP3, with the libavcodec encoders. Tests, benchmarks and
// the device simulator use it instead of sample files.
//
// The picture: the upper three quarters hold eight vertical colour bars of equal width
// (TestPatternBarColour), the lower quarter is black with a grey square that moves to
// the right by eight pixels a frame, so consecutive frames differ. Motion JPEG is
// encoded from 4:2:2 full-range pictures (as cameras send it), the others from 4:2:0.
//
// The camera scene (TestScene::kCamera) stands for what a camera at work sends: a
// textured picture (soft gradients, blocks of different brightness, fine grain) that pans
// by two pixels a frame, with fresh sensor noise in every frame, encoded at a camera's
// bit rate (0.15 bit per pixel and frame for H.264 and MPEG-4: about 1.5 Mbit/s at
// 704x576 and 7.8 Mbit/s at 1920x1080, 25 fps). Its frames cost a decoder far more than
// the bars, whose large flat areas are almost free to decode.
//
// A bit rate given to the encoder (bits per second, above 0) replaces the scene's own
// choice for every codec: libx264 and the MPEG-4 and Motion JPEG encoders then run their
// rate control at that average rate instead of their fixed quality. Flat pictures (the
// bars) may stay below it; an encoder never has to fill a rate it does not need.
//
// Threads: an encoder object is used from one thread at a time; separate objects may
// run on separate threads.
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "kwsdk/kwsdk.h"
#include "media/avdecode_ffmpeg.h"

namespace kw::media {

struct EncodedFrame {
  std::vector<uint8_t> bytes;
  bool key = false;
};

struct EncodedClip {
  TVideoType type = MPEG4;
  int width = 0;
  int height = 0;
  std::vector<EncodedFrame> frames;
  bool empty() const { return frames.empty(); }
};

struct Bgra {
  uint8_t b, g, r, a;
};

inline constexpr int kTestPatternBars = 8;
// Colour of bar 0..7 (white, yellow, cyan, green, magenta, red, blue, black at 75 %).
Bgra TestPatternBarColour(int bar);
// Colour of the moving square and its side for a picture of the given height.
inline constexpr Bgra kTestPatternSquare{192, 192, 192, 255};
inline int TestPatternSquareSide(int height) {
  return height / 8 < 2 ? 2 : height / 8;
}

enum class TestScene {
  kBars,    // colour bars and a moving square
  kCamera,  // a panning textured picture with sensor noise, at a camera's bit rate
};

class TestPatternEncoder {
 public:
  // gop: a key frame every gop frames (1 = every frame). fps sets the time base and the
  // bit rate of the camera scene. bitRate: bits per second; 0 keeps the scene's choice.
  TestPatternEncoder(TVideoType type, int width, int height, int gop, int fps = 25,
                     TestScene scene = TestScene::kBars, int64_t bitRate = 0);
  ~TestPatternEncoder();
  TestPatternEncoder(const TestPatternEncoder&) = delete;
  TestPatternEncoder& operator=(const TestPatternEncoder&) = delete;

  // False when the encoder for the type could not be opened.
  bool ok() const { return ctx_ != nullptr; }
  // The next compressed frame of the pattern; nullopt when encoding fails.
  std::optional<EncodedFrame> Next();
  // Frames the encoder still holds after the last picture (normally none).
  std::vector<EncodedFrame> Flush();

 private:
  bool SendPicture();
  bool Drain();

  void DrawCamera();

  int width_, height_, gop_;
  TestScene scene_;
  // Camera scene: the still texture the picture pans over (BGRA, wider than the picture).
  std::vector<Bgra> texture_;
  int textureW_ = 0;
  int64_t index_ = 0;
  CodecContextPtr ctx_;
  FramePtr rgb_, yuv_;
  PacketPtr pkt_;
  SwsPtr sws_;
  std::deque<EncodedFrame> ready_;
};

// A whole clip of `frames` frames; empty on failure.
EncodedClip EncodeTestPattern(TVideoType type, int width, int height, int frames, int gop,
                              TestScene scene = TestScene::kBars);

struct EncodedAudio {
  int sampleRate = 0;
  int channels = 0;
  std::vector<std::vector<uint8_t>> frames;  // one MP3 frame each
  bool empty() const { return frames.empty(); }
};

// A sine tone of hz at half scale, milliseconds long, as MP3 frames (libmp3lame, 64 kbit/s
// per channel); empty when no MP3 encoder is available.
EncodedAudio EncodeToneMp3(int sampleRate, int channels, double hz, int milliseconds);

}  // namespace kw::media
