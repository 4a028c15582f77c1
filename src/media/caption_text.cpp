/*
 * Formats caption texts with snprintf into fixed stack buffers: the local calendar time of a
 * seconds count, and the frame-rate and bit-rate line.
 */
#include "media/caption_text.h"

#include <cstdio>

#include "platform/datetime.h"

namespace kw::media {

std::string CaptionTimeText(int64_t seconds) {
  const CalendarTime t = SecondsToCalendar(seconds);
  // snprintf truncates any text longer than the buffer rather than overrunning it.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

std::string CaptionRateText(int frameRate, int kbps) {
  char text[48];
  std::snprintf(text, sizeof text, "%2d fps ,  %3d Kbps", frameRate, kbps);
  return text;
}

}  // namespace kw::media
