#pragma once
// FrameSink: a consumer of a channel's stream frames beside the decoder (a recording).
//
// Threads: Write runs on the thread that feeds the channel, one frame at a time, with
// none of the path's locks held; a sink serialises against its own controls.
#include <cstdint>
#include <span>

namespace kw {

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // One whole frame: the 24-byte header and its payload, valid during the call.
  virtual void Write(std::span<const uint8_t> frame) = 0;
};

}  // namespace kw
