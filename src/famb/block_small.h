#pragma once
// The small family-B configuration blocks: TC2Pppoe, TC2Color, TC2AudioIn, TC2Mask,
// TC2Serial and TC2Extra.
#include <array>

#include "famb/block_layout.h"

namespace kw::famb {

// TC2Pppoe (132 bytes): PPPoE dial-up.
struct TC2Pppoe {
  static constexpr std::size_t kSize = 132;
  static constexpr std::size_t kAutoStart = 0;  // int32
  static constexpr std::size_t kAccount = 4;
  static constexpr std::size_t kPassword = 68;
  static constexpr std::size_t kTextWidth = 64;
};
inline constexpr std::array kTC2PppoeFields = {
    rec::fld::I32("autoStart", TC2Pppoe::kAutoStart),
    rec::fld::Text("account", TC2Pppoe::kAccount, TC2Pppoe::kTextWidth),
    rec::fld::Text("password", TC2Pppoe::kPassword, TC2Pppoe::kTextWidth),
};
inline constexpr rec::Layout kTC2PppoeLayout{"TC2Pppoe", TC2Pppoe::kSize, kTC2PppoeFields};
static_assert(BlockLayoutIsSound(kTC2PppoeLayout));

// TC2Color (4 bytes): picture colours, 0..255 each. Saturation comes before hue.
struct TC2Color {
  static constexpr std::size_t kSize = 4;
  static constexpr std::size_t kBrightness = 0;
  static constexpr std::size_t kContrast = 1;
  static constexpr std::size_t kSaturation = 2;
  static constexpr std::size_t kHue = 3;
};
inline constexpr std::array kTC2ColorFields = {
    rec::fld::U8("brightness", TC2Color::kBrightness),
    rec::fld::U8("contrast", TC2Color::kContrast),
    rec::fld::U8("saturation", TC2Color::kSaturation),
    rec::fld::U8("hue", TC2Color::kHue),
};
inline constexpr rec::Layout kTC2ColorLayout{"TC2Color", TC2Color::kSize, kTC2ColorFields};
static_assert(BlockLayoutIsSound(kTC2ColorLayout));

// TC2AudioIn (16 bytes): the audio input.
struct TC2AudioIn {
  static constexpr std::size_t kSize = 16;
  static constexpr std::size_t kInput = 0;  // int32: 0 microphone, 1 line in
};
inline constexpr std::array kTC2AudioInFields = {
    rec::fld::I32("input", TC2AudioIn::kInput),
    Carried("carried4", 4, 12),
};
inline constexpr rec::Layout kTC2AudioInLayout{"TC2AudioIn", TC2AudioIn::kSize, kTC2AudioInFields};
static_assert(BlockLayoutIsSound(kTC2AudioInLayout));

// TC2Mask (12 bytes): the privacy mask. Vertical values count full-height lines: twice
// those of the records.
struct TC2Mask {
  static constexpr std::size_t kSize = 12;
  static constexpr std::size_t kOn = 0;    // int32: -1 on as the library writes it, any non-zero on
  static constexpr std::size_t kLeft = 4;  // uint16 each
  static constexpr std::size_t kTop = 6;
  static constexpr std::size_t kWidth = 8;
  static constexpr std::size_t kHeight = 10;
  static constexpr int32_t kWrittenOn = -1;
};
inline constexpr std::array kTC2MaskFields = {
    rec::fld::I32("on", TC2Mask::kOn), U16("left", TC2Mask::kLeft),     U16("top", TC2Mask::kTop),
    U16("width", TC2Mask::kWidth),     U16("height", TC2Mask::kHeight),
};
inline constexpr rec::Layout kTC2MaskLayout{"TC2Mask", TC2Mask::kSize, kTC2MaskFields};
static_assert(BlockLayoutIsSound(kTC2MaskLayout));

// TC2Serial (16 bytes): the serial port of the PTZ head.
struct TC2Serial {
  static constexpr std::size_t kSize = 16;
  static constexpr std::size_t kBaud = 0;  // int32
  static constexpr std::size_t kDataBits = 8;
  static constexpr std::size_t kStopBits = 9;
  static constexpr std::size_t kParity = 10;
  static constexpr std::size_t kAddress = 12;  // PTZ decoder address
};
inline constexpr std::array kTC2SerialFields = {
    rec::fld::I32("baud", TC2Serial::kBaud),        Carried("carried4", 4, 4),
    rec::fld::U8("dataBits", TC2Serial::kDataBits), rec::fld::U8("stopBits", TC2Serial::kStopBits),
    rec::fld::U8("parity", TC2Serial::kParity),     Carried("carried11", 11, 1),
    rec::fld::U8("address", TC2Serial::kAddress),   Carried("carried13", 13, 3),
};
inline constexpr rec::Layout kTC2SerialLayout{"TC2Serial", TC2Serial::kSize, kTC2SerialFields};
static_assert(BlockLayoutIsSound(kTC2SerialLayout));

// TC2Extra (72 bytes): not interpreted; written back as read.
struct TC2Extra {
  static constexpr std::size_t kSize = 72;
};
inline constexpr std::array kTC2ExtraFields = {Carried("carried0", 0, TC2Extra::kSize)};
inline constexpr rec::Layout kTC2ExtraLayout{"TC2Extra", TC2Extra::kSize, kTC2ExtraFields};
static_assert(BlockLayoutIsSound(kTC2ExtraLayout));

}  // namespace kw::famb
