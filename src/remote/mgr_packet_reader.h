#pragma once
// The management server's packet stream, cut into packets: each packet is a marker
// (uint32), a length L (uint32) and L payload bytes. Two markers are taken: 0xAAAAAAAA
// (a command packet) and 0x99999999 (the server configuration).
//
// Skipping rules, so that no byte sequence can stall or mislead the reader:
// - a marker that is not one of the two is forgotten, and the next 4 bytes are tried as
//   a marker;
// - a length of 65536 or more, or of 0 (which includes every negative length as int32:
//   those are above 65535 as uint32), forgets the marker and length read so far, and the
//   next 4 bytes are tried as a marker.
// Markers, lengths and payloads cut anywhere continue on the next Feed.
//
// The reader is a pure byte consumer: no socket, no thread. Threads: one thread feeds it
// at a time. Ownership: it owns its buffer (marker, length and payload lie contiguously
// in it, so a finished packet is handed on as one block).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kw::remote {

inline constexpr uint32_t kMgrMarkerCmd = 0xAAAAAAAA;
inline constexpr uint32_t kMgrMarkerCfg = 0x99999999;

class MgrPacketReader {
 public:
  // The largest length taken; a packet announcing more is skipped.
  static constexpr uint32_t kMaxLength = 65535;
  static constexpr std::size_t kHeadSize = 8;

  // Receives one finished packet: marker, length and payload, length + 8 bytes. The
  // bytes are valid during the call only.
  using Sink = std::function<void(std::span<const uint8_t> packet)>;

  MgrPacketReader();

  // Takes bytes of the stream; calls sink for every packet finished by them, in order.
  void Feed(std::span<const uint8_t> bytes, const Sink& sink);
  // Forgets a packet in progress (a new connection starts with a marker).
  void Reset() { fill_ = 0; }
  // Bytes of the packet in progress held so far (0 between packets).
  std::size_t Pending() const { return fill_; }

  static bool Accepted(uint32_t marker) {
    return marker == kMgrMarkerCmd || marker == kMgrMarkerCfg;
  }

 private:
  std::vector<uint8_t> buf_;  // marker at 0, length at 4, payload from 8
  std::size_t fill_ = 0;      // bytes of buf_ filled
  std::size_t total_ = 0;     // length + 8 of the packet in progress, once its length is read
};

}  // namespace kw::remote
