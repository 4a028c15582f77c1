#pragma once
// The markers that open every unit on a family-A connection, and the sets each
// connection accepts.
#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "stream/frame_markers.h"

namespace kw::fama {

// Stream frames open with stream::kMarkerVideo or stream::kMarkerAudio.
inline constexpr uint32_t kMarkerCmd = 0xAAAAAAAAu;        // command packet, both ways
inline constexpr uint32_t kMarkerHeartbeat = 0x88888888u;  // heartbeat, body ignored
inline constexpr uint32_t kMarkerCfgImage = 0x99999999u;   // configuration block (1081)
inline constexpr uint32_t kMarkerUpload = 0xEEEEEEEEu;     // upload data block

enum class UnitDirection { Both, FromDevice, ToDevice };

struct MarkerInfo {
  uint32_t marker;
  std::string_view name;
  UnitDirection direction;
};

inline constexpr std::array<MarkerInfo, 6> kMarkers = {{
    {kMarkerCmd, "command packet", UnitDirection::Both},
    {stream::kMarkerVideo, "video frame", UnitDirection::FromDevice},
    {stream::kMarkerAudio, "audio frame", UnitDirection::FromDevice},
    {kMarkerHeartbeat, "heartbeat", UnitDirection::FromDevice},
    {kMarkerCfgImage, "configuration image", UnitDirection::FromDevice},
    {kMarkerUpload, "upload data block", UnitDirection::ToDevice},
}};

constexpr const MarkerInfo* FindMarker(uint32_t marker) {
  for (const MarkerInfo& m : kMarkers)
    if (m.marker == marker) return &m;
  return nullptr;
}

// A small fixed set of accepted markers (a receive thread tests every header against it).
class MarkerSet {
 public:
  static constexpr std::size_t kCapacity = 8;

  constexpr MarkerSet() = default;
  // Markers beyond the capacity are ignored; duplicates are kept once.
  constexpr MarkerSet(std::initializer_list<uint32_t> markers) {
    for (uint32_t m : markers) Add(m);
  }
  constexpr bool Add(uint32_t marker) {
    if (Contains(marker)) return true;
    if (count_ == kCapacity) return false;
    values_[count_++] = marker;
    return true;
  }
  constexpr bool Contains(uint32_t marker) const {
    return std::find(values_.begin(), values_.begin() + count_, marker) != values_.begin() + count_;
  }
  constexpr std::size_t Size() const { return count_; }

 private:
  std::array<uint32_t, kCapacity> values_{};
  std::size_t count_ = 0;
};

// The command connection once its receive thread runs, and the stream connection.
inline constexpr MarkerSet kCommandConnMarkers{kMarkerCmd, stream::kMarkerVideo,
                                               stream::kMarkerAudio};
inline constexpr MarkerSet kStreamConnMarkers{stream::kMarkerVideo, stream::kMarkerAudio,
                                              kMarkerHeartbeat, kMarkerCmd};
static_assert(kCommandConnMarkers.Size() == 3 && kStreamConnMarkers.Size() == 4);

}  // namespace kw::fama
