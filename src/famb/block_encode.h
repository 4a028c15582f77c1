#pragma once
// TC2Encode (120 bytes): the encoder of the device's stream and its audio format.
#include <array>

#include "famb/block_layout.h"

namespace kw::famb {

struct TC2Encode {
  static constexpr std::size_t kSize = 120;
  static constexpr std::size_t kResolution = 20;     // int32: 1 = 352 wide, 2 and 3 = 704 wide
  static constexpr std::size_t kLimited = 24;        // int32, at most kLimitedMax
  static constexpr std::size_t kFrameRate = 28;      // int32
  static constexpr std::size_t kRateControl = 32;    // int32: 0 constant bit rate, else quality
  static constexpr std::size_t kQuality = 40;        // int32, on the device's scale
  static constexpr std::size_t kBitRate = 44;        // int32, kilobits per second
  static constexpr std::size_t kSampleRate = 48;     // int32
  static constexpr std::size_t kBitsPerSample = 52;  // int32, written only
  static constexpr int32_t kLimitedMax = 25;
};

inline constexpr std::array kTC2EncodeFields = {
    Carried("carried0", 0, 20),
    rec::fld::I32("resolution", TC2Encode::kResolution),
    rec::fld::I32("limited", TC2Encode::kLimited),
    rec::fld::I32("frameRate", TC2Encode::kFrameRate),
    rec::fld::I32("rateControl", TC2Encode::kRateControl),
    Carried("carried36", 36, 4),
    rec::fld::I32("quality", TC2Encode::kQuality),
    rec::fld::I32("bitRate", TC2Encode::kBitRate),
    rec::fld::I32("sampleRate", TC2Encode::kSampleRate),
    rec::fld::I32("bitsPerSample", TC2Encode::kBitsPerSample),
    Carried("carried56", 56, 64),
};
inline constexpr rec::Layout kTC2EncodeLayout{"TC2Encode", TC2Encode::kSize, kTC2EncodeFields};
static_assert(BlockLayoutIsSound(kTC2EncodeLayout));

}  // namespace kw::famb
