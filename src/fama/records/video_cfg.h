/*
 * Describes the 148-byte per-channel VideoCfg record. VideoCfg names the offsets other code
 * addresses directly, OsdItem describes the 8-byte on-screen display block, and the field tables
 * map each named field to its offset and range. The three display groups reuse kOsdItemLayout at
 * their own offsets, and LayoutIsSound checks the whole table at build time.
 */
#pragma once
// VideoCfg (148 bytes, one per channel): encoder of the main and sub stream, colours,
// on-screen display.
#include <array>

#include "fama/records/field_table.h"

namespace kw::rec {

struct VideoCfg {
  static constexpr std::size_t kSize = 148;
  // This is the word PrepareForSet stamps with the channel index, because ChannelOffset gives 0
  // for every record other than RecCfg.
  static constexpr std::size_t kChannel = 0;
  static constexpr std::size_t kTvSystem = 12;  // 1 PAL, 0 NTSC
  static constexpr std::size_t kWidth = 16;
  static constexpr std::size_t kHeight = 20;
  static constexpr std::size_t kCodec = 24;
  static constexpr std::size_t kColors = 28;  // brightness, contrast, hue, saturation
  static constexpr std::size_t kFrameRate = 32;
  static constexpr std::size_t kIFrameInterval = 36;
  static constexpr std::size_t kRateControl = 40;
  static constexpr std::size_t kBitRate = 44;
  static constexpr std::size_t kTitle = 56;
  static constexpr std::size_t kTitleWidth = 40;
  static constexpr std::size_t kTitleOsd = 96;
  static constexpr std::size_t kTimeOsd = 104;
  static constexpr std::size_t kFrameRateOsd = 120;
  // The sub-stream settings are single bytes, except for the bit rate, which is an int32 at 132.
  static constexpr std::size_t kSubCodec = 128;
  static constexpr std::size_t kSubResolution = 129;
  static constexpr std::size_t kSubFrameRate = 130;
  static constexpr std::size_t kSubRateControl = 131;
  static constexpr std::size_t kSubBitRate = 132;
  static constexpr std::size_t kType13Marker = 140;
};

// One on-screen display item (8 bytes).
struct OsdItem {
  static constexpr std::size_t kSize = 8;
  static constexpr std::size_t kFontSize = 0;
  static constexpr std::size_t kLocalOverlay = 1;  // the library overlays the item while 0
  static constexpr std::size_t kShow = 2;
  static constexpr std::size_t kColor = 3;  // index into the 16 overlay colours
  static constexpr std::size_t kX = 4;      // int16
  static constexpr std::size_t kY = 6;      // int16
};

// fontSize is limited to 0..72 and color to 0..15, matching the 16 overlay colours. localOverlay,
// x and y are given no range arguments.
inline constexpr std::array kOsdItemFields = {
    fld::U8("fontSize", OsdItem::kFontSize, 0, 72),
    fld::U8("localOverlay", OsdItem::kLocalOverlay),
    fld::Flag8("show", OsdItem::kShow),
    fld::U8("color", OsdItem::kColor, 0, 15),
    fld::I16("x", OsdItem::kX),
    fld::I16("y", OsdItem::kY),
};
inline constexpr Layout kOsdItemLayout{"OsdItem", OsdItem::kSize, kOsdItemFields};

inline constexpr std::array kVideoCfgFields = {
    fld::I32("channel", VideoCfg::kChannel, 0, 63),
    fld::I32("tvSystem", VideoCfg::kTvSystem, 0, 1),
    fld::I32("width", VideoCfg::kWidth, 0, 65535),
    fld::I32("height", VideoCfg::kHeight, 0, 65535),
    fld::I32("codec", VideoCfg::kCodec, 0, 2),
    fld::U8("brightness", VideoCfg::kColors),
    fld::U8("contrast", VideoCfg::kColors + 1),
    fld::U8("hue", VideoCfg::kColors + 2),
    fld::U8("saturation", VideoCfg::kColors + 3),
    fld::I32("frameRate", VideoCfg::kFrameRate, 0, 255),
    fld::I32("iFrameInterval", VideoCfg::kIFrameInterval, 0, 65535),
    fld::I32("rateControl", VideoCfg::kRateControl, 0, 1),  // 0 constant bit rate, 1 quality
    fld::I32("bitRate", VideoCfg::kBitRate, 0),             // bits per second, or quality 0..5
    fld::Flag32("mirror", 48),
    fld::Flag32("flip", 52),
    fld::Text("title", VideoCfg::kTitle, VideoCfg::kTitleWidth),
    fld::Group("titleOsd", VideoCfg::kTitleOsd, kOsdItemLayout),
    fld::Group("timeOsd", VideoCfg::kTimeOsd, kOsdItemLayout),
    fld::Group("frameRateOsd", VideoCfg::kFrameRateOsd, kOsdItemLayout),
    fld::U8("subCodec", VideoCfg::kSubCodec, 0, 2),
    fld::U8("subResolution", VideoCfg::kSubResolution, 0, 31),
    fld::U8("subFrameRate", VideoCfg::kSubFrameRate),
    fld::U8("subRateControl", VideoCfg::kSubRateControl, 0, 1),
    fld::I32("subBitRate", VideoCfg::kSubBitRate, 0),
    fld::I32("type13Marker", VideoCfg::kType13Marker, 0, 1),
};
// records.cpp compares this name and size with the catalogue entry for VideoCfg.
inline constexpr Layout kVideoCfgLayout{"VideoCfg", VideoCfg::kSize, kVideoCfgFields};
static_assert(LayoutIsSound(kVideoCfgLayout));

}  // namespace kw::rec
