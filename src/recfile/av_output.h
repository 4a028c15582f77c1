#pragma once
// AvOutput: one file written through a libavformat muxer. Streams are added, the
// header is written, then packets; Finish writes the trailer and closes the file. An
// output dropped without Finish still gets its trailer when its header was written, so
// what was written stays a readable file.
//
// Threads: one thread at a time. Owns the muxer context and the file.
#include <cstdint>
#include <span>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace kw::recfile {

class AvOutput {
 public:
  AvOutput() = default;
  ~AvOutput();
  AvOutput(const AvOutput&) = delete;
  AvOutput& operator=(const AvOutput&) = delete;

  // Sets up the muxer `format` (a libavformat name) for path. The file itself is
  // created by Begin. False, with Error() set, when the muxer is unknown.
  bool Open(const std::string& path, const char* format);
  // A new stream whose codec parameters the caller fills; null on failure.
  AVStream* AddStream();
  // Creates (or overwrites) the file and writes the header; the streams' time bases may
  // change here. False, with Error() set, when the file cannot be created or the muxer
  // refuses the streams (the file is then removed again).
  bool Begin();

  struct Packet {
    int stream = 0;
    std::span<const uint8_t> data;
    int64_t dts = 0;  // in the stream's time base; also the presentation time
    int64_t duration = 0;
    bool key = false;
  };
  // Writes one packet: directly in call order, or through the muxer's interleaving
  // queue when `interleave` (the data is then copied). False, with Error() set, on
  // failure.
  bool Write(const Packet& p, bool interleave);
  // Writes the trailer and closes the file; false, with Error() set, when either fails.
  bool Finish();

  AVStream* Stream(int index) const { return ctx_->streams[index]; }
  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& what, int err);
  void Close();

  AVFormatContext* ctx_ = nullptr;
  AVPacket* pkt_ = nullptr;
  std::string path_;
  bool headerWritten_ = false;
  std::string error_;
};

}  // namespace kw::recfile
