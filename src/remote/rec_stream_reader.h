#pragma once
// RecStreamReader: cuts the stream a record server sends for a started file into units
// (4-byte marker, 4-byte length, body) across as many reads as they take. Accepted
// markers: 0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC, 0xEEEEEEEE, 0xFFFFFFFF; lengths 0..65535.
// A video (0xBBBBBBBB) or audio (0xCCCCCCCC) unit is a stream frame (its 24-byte frame
// header begins at the marker) and goes to the frame handler whole, unless it is 24
// bytes or less; the other units are read and skipped. An unknown marker or a length
// out of range resets the reader and drops the rest of the bytes of that read along
// with the unit begun: the reader starts again with the next read.
//
// Threads: one thread at a time (the player's reading thread). Owns its buffer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kw::remote {

class RecStreamReader {
 public:
  static constexpr uint32_t kMaxLength = 65535;
  static constexpr std::array<uint32_t, 5> kMarkers = {0xAAAAAAAAu, 0xBBBBBBBBu, 0xCCCCCCCCu,
                                                       0xEEEEEEEEu, 0xFFFFFFFFu};
  using FrameHandler = std::function<void(std::span<const uint8_t> frame)>;

  static bool Accepted(uint32_t marker);

  // The bytes of one read, in stream order; each whole frame goes to onFrame (the span
  // is valid during the call only).
  void Feed(std::span<const uint8_t> bytes, const FrameHandler& onFrame);
  // Forgets the unit begun (a new connection starts clean).
  void Reset();

  uint64_t Units() const { return units_; }    // whole units read, frames or not
  uint64_t Frames() const { return frames_; }  // frames handed to the handler
  uint64_t Resyncs() const { return resyncs_; }
  uint64_t DroppedBytes() const { return dropped_; }

 private:
  static constexpr std::size_t kHead = 8;

  std::vector<uint8_t> unit_;  // the unit begun: framing, then body bytes
  bool markerKnown_ = false;
  uint32_t marker_ = 0;
  uint32_t length_ = 0;
  uint64_t units_ = 0;
  uint64_t frames_ = 0;
  uint64_t resyncs_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace kw::remote
