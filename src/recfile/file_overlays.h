#pragma once
// FileOverlays: the caption items a file player lays over its pictures, taken from the
// record file's header: 0 the picture's time, 1 the channel title, 2 the frame rate and a
// bit rate near the recorded one, 3 the speed of fast playback ("X 4").
//
// Items 0..2 follow the header's overlay items: an item whose hide flag is 0 is shown
// when its show flag is set; one whose hide flag is set keeps what it had. The bit rate
// shown is drawn anew at most once a second, at random within the tenth of the recorded
// rate below it, as a device's live rate would wander.
//
// Threads: belongs to the playback thread.
#include <cstdint>
#include <random>
#include <vector>

#include "media/render.h"
#include "recfile/record_header.h"

namespace kw::recfile {

class FileOverlays {
 public:
  static constexpr int kRateRedrawMs = 1000;
  static constexpr int kSpeedX = 24;
  static constexpr int kSpeedFromBottom = 80;
  static constexpr int kSpeedFontSize = 16;
  static constexpr int32_t kSpeedColor = 0xFFFFFF;

  explicit FileOverlays(const RecordHeader& header);

  // The items for a picture stamped timeUs (microseconds since 1970, local) drawn at
  // speed on a picture pictureHeight high; nowMs is the monotonic clock.
  const std::vector<media::TTextParam>& Update(uint64_t timeUs, int speed, int pictureHeight,
                                               uint64_t nowMs);
  int ShownBitRate() const { return shownRate_; }

 private:
  // Copies an overlay item's place, size and colour into e; false when it is hidden.
  bool Place(std::size_t itemOffset, media::TTextParam& e) const;
  void NextShownRate(uint64_t nowMs);

  RecordHeader header_;
  std::vector<media::TTextParam> items_;
  int shownRate_ = 0;
  uint64_t rateTime_ = 0;
  bool rateDrawn_ = false;
  std::minstd_rand random_;
};

}  // namespace kw::recfile
