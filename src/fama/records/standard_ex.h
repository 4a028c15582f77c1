#pragma once
// Stream codecs (TVideoType) and stream resolutions (TStandardEx): names, picture sizes
// and what a device offers. Shared by the records, the decoder and the renderer.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kw::rec {

enum class VideoType : int { kMPEG4 = 0, kMJPEG = 1, kH264 = 2 };
inline constexpr std::array<std::string_view, 3> kVideoTypeNames = {"MPEG4", "MJPEG", "H264"};

// The name of a codec value; empty for a value outside the enumeration.
std::string_view VideoTypeName(int value);

// Codec values offered by a DevInfo codec mask (bit n offers value n).
std::vector<int> OfferedVideoTypes(uint32_t mask);

inline constexpr int kStandardExMin = 0;
inline constexpr int kStandardExMax = 31;

// Names in value order; the name is also the text shown to the user.
inline constexpr std::array<std::string_view, 32> kStandardExNames = {
    "StandardExMin", "P720x576",      "P720x288",   "P704x576",   "P704x288",   "P352x288",
    "P176x144",      "N720x480",      "N720x240",   "N704x480",   "N704x240",   "N352x240",
    "N176x120",      "V160x120",      "V320x240",   "V640x480",   "V800x600",   "V1024x768",
    "V1280x800",     "V1280x854",     "V1280x960",  "V1280x1024", "V1360x768",  "V1400x1050",
    "V1600x1200",    "V1680x1050",    "V1920x1200", "V2048x1536", "V2560x1600", "V2560x2048",
    "V3400x2400",    "StandardExMax",
};

struct PictureSize {
  int width;
  int height;
  bool operator==(const PictureSize&) const = default;
};

// The name of a value; empty outside 0..31.
std::string_view StandardExName(int value);

// The picture size a value's name encodes (the name without its first letter, read as
// two decimal numbers around 'x'); nothing for the two end markers and other values.
std::optional<PictureSize> StandardExSize(int value);

// The first value 0..30 whose size is width x height; kStandardExMax when none is.
int StandardExOfSize(int width, int height);

// The TV system a value implies for VideoCfg: 1 (PAL) for 1..6, 0 (NTSC) for 7..12,
// nothing for the others (the field is then left as it was).
std::optional<int> TvSystemOf(int value);

// A resolution the user can choose: the text shown and the value stored.
struct ResolutionChoice {
  std::string_view shown;
  int stored;
};

// The choices of a device: types 12 and 13 have four fixed entries (their full-size
// entries store the half-height value); other types offer the values whose bits are set
// among bits 0..31 of the DevInfo resolution mask and that name a picture size.
std::vector<ResolutionChoice> ResolutionChoices(int devType, uint64_t mask);

// The text shown for a stored value, inverse of ResolutionChoices: on types 12 and 13 the
// fixed entry that stores it, otherwise the value's own name.
std::string_view ShownResolution(int devType, int stored);

}  // namespace kw::rec
