/*
 * Declares the byte offsets of the 48-byte per-channel AudioCfg record and the field table that
 * reads it. LayoutIsSound checks the table against the record size at compile time.
 */
#pragma once
// AudioCfg (48 bytes, one per channel): the channel's sound. Offsets 12..28 describe the
// decoded PCM.
#include <array>

#include "fama/records/field_table.h"

namespace kw::rec {

struct AudioCfg {
  static constexpr std::size_t kSize = 48;
  static constexpr std::size_t kChannel = 0;
  static constexpr std::size_t kActive = 4;
  static constexpr std::size_t kCodec = 8;
  static constexpr std::size_t kChannels = 12;
  static constexpr std::size_t kSampleRate = 16;
  static constexpr std::size_t kAvgBytesPerSec = 20;
  static constexpr std::size_t kBlockAlign = 24;
  static constexpr std::size_t kBitsPerSample = 28;
  static constexpr std::size_t kType13Marker = 44;
};

// The input selector at 40 has no named offset. Channel is limited to 0..63, matching the 64
// per-channel slots, and input and type13Marker are limited to 0..1.
inline constexpr std::array kAudioCfgFields = {
    fld::I32("channel", AudioCfg::kChannel, 0, 63),
    fld::Flag32("active", AudioCfg::kActive),
    fld::I32("codec", AudioCfg::kCodec),  // 1 PCM, 80 MP3 (85 shown as MP3 too)
    fld::I32("channels", AudioCfg::kChannels),
    fld::I32("sampleRate", AudioCfg::kSampleRate),
    fld::I32("avgBytesPerSec", AudioCfg::kAvgBytesPerSec),
    fld::I32("blockAlign", AudioCfg::kBlockAlign),
    fld::I32("bitsPerSample", AudioCfg::kBitsPerSample),
    fld::I32("input", 40, 0, 1),  // 0 microphone, 1 line in
    fld::I32("type13Marker", AudioCfg::kType13Marker, 0, 1),
};
inline constexpr Layout kAudioCfgLayout{"AudioCfg", AudioCfg::kSize, kAudioCfgFields};
static_assert(LayoutIsSound(kAudioCfgLayout));

}  // namespace kw::rec
