#pragma once
// The texts of the caption items the library writes itself over pictures: the time of
// the picture and the frame-rate / bit-rate line. Live sessions and file players use
// the same forms.
#include <cstdint>
#include <string>

namespace kw::media {

// "yyyy-MM-dd hh:nn:ss" of seconds since 1970-01-01 00:00, local.
std::string CaptionTimeText(int64_t seconds);
// "%2d fps ,  %3d Kbps".
std::string CaptionRateText(int frameRate, int kbps);

}  // namespace kw::media
