#pragma once
// Cuts the frames of one family-B video or audio connection out of its byte stream.
//
// Each frame is a TC2FrameHead followed by the announced payload. The assembler
// collects a header (over as many pieces as it arrives in), then the payload, and hands
// the complete frame to its sink in a buffer that keeps 24 free bytes in front of the
// payload, so the receiver can write the stream frame header there without a copy.
// A header with a wrong magic or a length the connection does not accept is dropped,
// and the bytes after it are skipped up to the next frame magic (00 00 01 B2), which
// cannot occur inside an H.264 stream; the header's own bytes after its first are
// searched too. Nothing is reported for dropped bytes but the counters.
//
// Threads: one, the connection's receive thread; the sink runs on it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "famb/c2_frame_head.h"
#include "stream/frame_head.h"

namespace kw::famb {

class FrameAssembler {
 public:
  // frame: 24 free bytes, then the payload; its size is 24 + payload length.
  using Sink = std::function<void(std::span<uint8_t> frame, bool keyFrame)>;
  static constexpr std::size_t kRoom = stream::FrameHeadLayout::kSize;

  FrameAssembler(StreamKind kind, Sink sink);

  void Feed(std::span<const uint8_t> bytes);

  uint64_t Frames() const { return frames_; }
  uint64_t BadHeaders() const { return badHeaders_; }
  uint64_t SkippedBytes() const { return skipped_; }
  // Bytes of an unfinished header or payload.
  std::size_t Pending() const;

 private:
  enum class State { Header, Payload, Seek };

  void Process(std::span<const uint8_t> bytes);
  std::size_t TakeHeader(std::span<const uint8_t> bytes);
  std::size_t TakePayload(std::span<const uint8_t> bytes);
  std::size_t SeekMagic(std::span<const uint8_t> bytes);
  void DropHeader();

  StreamKind kind_;
  Sink sink_;
  State state_ = State::Header;
  std::array<uint8_t, C2FrameHeadLayout::kSize> head_{};
  std::size_t headFill_ = 0;
  std::size_t magicMatched_ = 0;  // bytes of the frame magic seen while seeking
  bool keyFrame_ = false;
  std::size_t payloadSize_ = 0;
  std::size_t payloadFill_ = 0;
  std::vector<uint8_t> frame_;  // kRoom + the largest payload
  uint64_t frames_ = 0;
  uint64_t badHeaders_ = 0;
  uint64_t skipped_ = 0;
};

}  // namespace kw::famb
