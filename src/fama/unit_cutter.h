#pragma once
// Cuts a family-A byte stream into units (8-byte framing + body) inside one fixed
// buffer and hands each complete unit out in place.
//
// Only units whose marker is in the accepted set and whose whole size fits the buffer
// are handed out. Anything else (an unknown marker, garbage, a unit longer than the
// buffer) is dropped one byte at a time until a header with an accepted marker and a
// length that fits lines up again. What is handed out depends only on the bytes, never
// on how they were split into reads.
//
// Not thread-safe: one thread at a time owns a cutter (the receive thread while it
// runs; a direct reader while that thread is paused or stopped).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fama/framing.h"
#include "fama/markers.h"

namespace kw::fama {

class UnitCutter {
 public:
  explicit UnitCutter(MarkerSet markers, std::size_t capacity = kUnitBufferSize);

  void SetMarkers(MarkerSet markers) { markers_ = markers; }
  const MarkerSet& Markers() const { return markers_; }
  std::size_t Capacity() const { return buf_.size(); }

  // Where the next bytes of the stream go; Commit says how many arrived. Never empty
  // after a Cut that was not stopped early.
  std::span<uint8_t> Space();
  void Commit(std::size_t n);

  // Hands every complete unit, in order and in place, to onUnit(span<const uint8_t>);
  // the span is valid only during the call. stop() is asked before each unit, so a
  // caller can halt at a unit boundary. Returns the number of units handed out.
  //
  // The cutter stands behind a unit before onUnit gets it: a direct reader called from
  // inside onUnit (Buffered, Take) continues the stream right after that unit. Take
  // moves no bytes, so the span stays valid; Space, Commit and Reset must not be called
  // from inside onUnit.
  template <class OnUnit, class Stop>
  std::size_t Cut(OnUnit&& onUnit, Stop&& stop) {
    std::size_t units = 0;
    while (!stop()) {
      const std::size_t size = CompleteUnitSize();
      if (size == 0) break;
      const std::span<const uint8_t> unit(buf_.data() + begin_, size);
      begin_ += size;
      ++units;
      onUnit(unit);
    }
    if (begin_ == end_) begin_ = end_ = 0;
    return units;
  }
  template <class OnUnit>
  std::size_t Cut(OnUnit&& onUnit) {
    return Cut(onUnit, [] { return false; });
  }

  // Bytes received but not handed out yet; they start at a unit boundary (or inside
  // bytes that are still being skipped).
  std::size_t Buffered() const { return end_ - begin_; }
  // Moves up to dst.size() buffered bytes into dst, so a direct reader continues the
  // stream exactly where the cutter stopped. Returns the bytes moved.
  std::size_t Take(std::span<uint8_t> dst);
  // Forgets everything buffered (a new connection starts clean).
  void Reset() { begin_ = end_ = 0; }

  // Bytes skipped while looking for a unit, since creation.
  uint64_t DroppedBytes() const { return dropped_; }

 private:
  // Skips bytes that cannot start an accepted unit; returns the size of the complete
  // unit at begin_, or 0 when more bytes are needed.
  std::size_t CompleteUnitSize();

  std::vector<uint8_t> buf_;
  std::size_t begin_ = 0;  // first byte not handed out
  std::size_t end_ = 0;    // one past the last received byte
  MarkerSet markers_;
  uint64_t dropped_ = 0;
};

}  // namespace kw::fama
