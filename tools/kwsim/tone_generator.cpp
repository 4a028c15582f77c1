/*
 * Produces a sine tone (440 Hz by default) at amplitude 8000 as little-endian 16-bit PCM, writing
 * the same sample to every channel. Each block's timestamp comes from the count of sample frames
 * already produced.
 */
#include "tone_generator.h"

#include <cmath>
#include <numbers>

namespace kw::sim {

ToneGenerator::ToneGenerator(AudioFormat format, double hz) : format_(format), hz_(hz) {
  // Only 16-bit PCM is produced; a block holds whole sample frames.
  format_.bitsPerSample = 16;
  if (format_.channels < 1) format_.channels = 1;
  if (format_.sampleRate < 1000) format_.sampleRate = 8000;
  int align = format_.BlockAlign();
  if (format_.blockBytes < align) format_.blockBytes = align;
  // Rounds blockBytes down to whole sample frames; for example, with an align of 4, 1026 bytes
  // become 1024.
  format_.blockBytes -= format_.blockBytes % align;
}

void ToneGenerator::Next(AudioBlock& out) {
  const int align = format_.BlockAlign();
  const int frames = format_.blockBytes / align;
  out.pcm.assign(static_cast<std::size_t>(format_.blockBytes), 0);
  // The timestamp counts the frames produced before this block. For example, at 8000 Hz with
  // 160-frame blocks, the third block starts at frame 320, which is 40000 µs.
  out.ptsUs = samplesDone_ * 1000000ull / static_cast<uint64_t>(format_.sampleRate);
  for (int i = 0; i < frames; ++i) {
    double t = static_cast<double>(samplesDone_ + i) / format_.sampleRate;
    auto v = static_cast<int16_t>(8000.0 * std::sin(2.0 * std::numbers::pi * hz_ * t));
    for (int c = 0; c < format_.channels; ++c) {
      std::size_t at = static_cast<std::size_t>(i * align + c * 2);
      out.pcm[at] = static_cast<uint8_t>(v & 0xFF);
      out.pcm[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
  }
  samplesDone_ += static_cast<uint64_t>(frames);
}

}  // namespace kw::sim
