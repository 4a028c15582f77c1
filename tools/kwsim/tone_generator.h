#pragma once
// A steady sine tone cut into PCM blocks of the device's sound format (16-bit samples).
#include <cstdint>

#include "frame_source.h"

namespace kw::sim {

class ToneGenerator {
 public:
  explicit ToneGenerator(AudioFormat format, double hz = 440.0);
  AudioFormat Format() const { return format_; }
  void Next(AudioBlock& out);

 private:
  AudioFormat format_;
  double hz_;
  uint64_t samplesDone_ = 0;
};

}  // namespace kw::sim
