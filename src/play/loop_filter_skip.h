#pragma once
// LoopFilterSkip: lets a channel's H.264 decoder skip the in-loop deblocking filter while
// every window of the channel shows the picture at half its size or less, where the
// filter's work cannot be seen, and keeps what it takes to give the filtered picture back
// at once: the frames since the key frame the skipping began at (or the latest key frame
// since then).
// - When a window needs more than half the picture (or the owner turns the skipping off),
//   the decoder is flushed and runs over the kept frames again with the filter on before
//   the next frame, so that picture and every later one are exactly those of a decoder
//   that never skipped.
// - A snapshot decodes the kept frames in a decoder of its own (FilteredPicture).
// Skipping starts only at a key frame, so the kept frames always start with one. When
// the frames since the last key frame outgrow kMaxBytes or kMaxFrames, the filter is
// turned back on (as above) until the next key frame.
//
// Threads: used under the channel's media lock, like the decoder it drives.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kwsdk/kwsdk.h"
#include "media/avdecode.h"

namespace kw {

class LoopFilterSkip {
 public:
  static constexpr size_t kMaxBytes = size_t{8} << 20;
  static constexpr size_t kMaxFrames = 600;

  // Before the admitted video frame payload is decoded by decoder: wanted tells whether
  // the windows and the owner allow skipping now.
  void Before(media::TAVDecode& decoder, std::span<const uint8_t> payload, bool key, bool wanted);
  // The decoder was reopened or closed: skipping ends, the kept frames are dropped.
  void Reset(media::TAVDecode& decoder);
  bool Active() const { return active_; }

  // Decodes the kept frames with the filter on in fresh (opened for the same codec and
  // size by the caller); true when the last one gave a picture, which is then the
  // filtered form of the skipping decoder's picture.
  bool FilteredPicture(media::TAVDecode& fresh) const;

 private:
  void Stop(media::TAVDecode& decoder);  // filter on, references made filtered again
  void Clear();
  std::span<const uint8_t> Frame(size_t i) const;

  bool active_ = false;
  bool waitKey_ = false;        // an over-long stretch ended skipping until the next key
  std::vector<uint8_t> bytes_;  // the kept payloads, one after the other
  std::vector<size_t> ends_;    // where each kept payload ends in bytes_
};

}  // namespace kw
