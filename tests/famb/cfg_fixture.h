#pragma once
// A family-B device's configuration blocks as such a device reports them, and small
// accessors for fields of blocks and records in the tests.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fama/records/catalogue.h"
#include "famb/block_table.h"
#include "famb/cfg_convert.h"
#include "stream/le_bytes.h"

namespace kw::famb::test {

using stream::LoadLE;
using stream::StoreLE;

inline void PutU16(std::span<uint8_t> b, std::size_t off, uint16_t v) {
  StoreLE(b, off, v);
}
inline void PutI32(std::span<uint8_t> b, std::size_t off, int32_t v) {
  StoreLE(b, off, v);
}

// A device whose blocks are all in the form the library itself writes, so a read
// followed by a write gives them back unchanged: an NTSC picture 352 pixels wide,
// constant bit rate 512 kbit/s, motion area 64,32,128,64 with its cells set, mask on.
inline DeviceBlocks PlausibleDevice() {
  DeviceBlocks d;
  PutText(d.net, TC2Net::kName, TC2Net::kNameWidth, "Gate-Cam");
  PutText(d.net, TC2Net::kIp, 16, "192.168.1.20");
  PutText(d.net, TC2Net::kMask, 16, "255.255.255.0");
  PutText(d.net, TC2Net::kGateway, 16, "192.168.1.1");
  PutText(d.net, TC2Net::kDns, 16, "8.8.8.8");
  PutU16(d.net, TC2Net::kDataPort, 6000);
  PutU16(d.net, TC2Net::kWebPort, 8080);
  d.net[TC2Net::kStandard] = TC2Net::kNtsc;
  const uint8_t mac[] = {0x00, 0x1a, 0x2b, 0x03, 0x04, 0x05};
  std::copy(std::begin(mac), std::end(mac), d.net.begin() + TC2Net::kMac);
  PutText(d.net, TC2Net::kSoftwareVersion, 50, "V2.3.1 build 0907");
  PutText(d.net, TC2Net::kFileVersion, 50, "F1.0");

  PutI32(d.pppoe, TC2Pppoe::kAutoStart, 1);
  PutText(d.pppoe, TC2Pppoe::kAccount, 64, "dialer");
  PutText(d.pppoe, TC2Pppoe::kPassword, 64, "secret");

  PutText(d.users, TC2Users::kAdmin, 20, "admin");
  PutText(d.users, TC2Users::kAdmin + 20, 20, "pw0");
  PutText(d.users, TC2Users::kSystemUsers, 20, "sys1");
  PutText(d.users, TC2Users::kSystemUsers + 20, 20, "pw1");
  PutText(d.users, TC2Users::kSystemUsers + 40, 20, "sys2");
  PutText(d.users, TC2Users::kGuests, 20, "guest1");
  PutText(d.users, TC2Users::kGuests + 20, 20, "pwg");

  PutI32(d.encode, TC2Encode::kResolution, 1);
  PutI32(d.encode, TC2Encode::kLimited, 20);
  PutI32(d.encode, TC2Encode::kFrameRate, 25);
  PutI32(d.encode, TC2Encode::kRateControl, 0);
  PutI32(d.encode, TC2Encode::kQuality, 9);
  PutI32(d.encode, TC2Encode::kBitRate, 512);
  PutI32(d.encode, TC2Encode::kSampleRate, 8000);
  PutI32(d.encode, TC2Encode::kBitsPerSample, 16);

  PutI32(d.osd, TC2Osd::kTimeShown, 1);
  PutU16(d.osd, TC2Osd::kTimeX, 10);
  PutU16(d.osd, TC2Osd::kTimeY, 20);
  PutText(d.osd, TC2Osd::kTitle, TC2Osd::kTitleWidth, "Front door");
  PutU16(d.osd, TC2Osd::kTitleX, 30);
  PutU16(d.osd, TC2Osd::kTitleY, 40);
  PutI32(d.osd, TC2Osd::kRateShown, 1);
  PutU16(d.osd, TC2Osd::kRateX, 50);
  PutU16(d.osd, TC2Osd::kRateY, 60);

  d.color = {11, 22, 33, 44};  // brightness, contrast, saturation, hue
  PutI32(d.audioIn, TC2AudioIn::kInput, 1);

  d.motion[TC2Motion::kOn] = 1;
  d.motion[TC2Motion::kSensitivity] = 50;
  d.motion[TC2Motion::kAlarmOutput] = 1;
  for (int r = 2; r <= 4; ++r)
    for (int c = 2; c <= 4; ++c) d.motion[TC2Motion::kCells + r * TC2Motion::kColumns + c] = 1;
  PutWholeDay(d.motion, TC2Motion::kSchedules);
  for (std::size_t e = 1; e < TC2Motion::kScheduleCount; ++e)
    d.motion[TC2Motion::kSchedules + 8 * e + 4] = 9;
  PutU16(d.motion, TC2Motion::kLeft, 64);
  PutU16(d.motion, TC2Motion::kTop, 32);
  PutU16(d.motion, TC2Motion::kRight, 128);
  PutU16(d.motion, TC2Motion::kBottom, 64);

  PutI32(d.mask, TC2Mask::kOn, -1);
  PutU16(d.mask, TC2Mask::kLeft, 16);
  PutU16(d.mask, TC2Mask::kTop, 40);
  PutU16(d.mask, TC2Mask::kWidth, 100);
  PutU16(d.mask, TC2Mask::kHeight, 60);

  PutI32(d.serial, TC2Serial::kBaud, 9600);
  d.serial[TC2Serial::kDataBits] = 8;
  d.serial[TC2Serial::kStopBits] = 1;
  d.serial[TC2Serial::kParity] = 2;
  d.serial[TC2Serial::kAddress] = 5;

  PutI32(d.alarmIn, TC2AlarmIn::kInputOn, 1);
  d.alarmIn[TC2AlarmIn::kRecord] = 1;
  d.alarmIn[TC2AlarmIn::kOutput] = 1;
  d.alarmIn[TC2AlarmIn::kPresetOn] = 1;
  d.alarmIn[TC2AlarmIn::kPreset] = 7;
  PutWholeDay(d.alarmIn, TC2AlarmIn::kSchedule);
  return d;
}

// A configuration image with every byte 0xEE, so that values the conversion leaves
// alone are told apart from values it writes.
inline std::vector<uint8_t> FilledImage() {
  return std::vector<uint8_t>(kCfgImageSize, 0xEE);
}

// The records the conversions fill, by short names for the tests' tables.
inline constexpr auto kNet = rec::RecordId::NetCfg;
inline constexpr auto kInfo = rec::RecordId::DevInfo;
inline constexpr auto kUsers = rec::RecordId::UserCfg;
inline constexpr auto kVideo = rec::RecordId::VideoCfg;
inline constexpr auto kAudio = rec::RecordId::AudioCfg;
inline constexpr auto kMd = rec::RecordId::MDCfg;
inline constexpr auto kHide = rec::RecordId::HideAreaCfg;
inline constexpr auto kRs = rec::RecordId::RS485Cfg;
inline constexpr auto kAlm = rec::RecordId::AlmCfg;
inline constexpr auto kDiDo = rec::RecordId::DiDoCfg;

inline std::span<uint8_t> Rec(std::vector<uint8_t>& image, rec::RecordId id) {
  return std::span(image).subspan(rec::ImageOffset(id), rec::Info(id).size);
}

// A field of a block or record: its kind decides how it is read.
enum class Kind { kI32, kU16, kI16, kU8, kText };

struct FieldValue {
  Kind kind;
  int64_t number = 0;
  std::string text;
  bool operator==(const FieldValue&) const = default;
};

inline FieldValue ReadField(std::span<const uint8_t> b, std::size_t off, Kind kind,
                            std::size_t width = 0) {
  switch (kind) {
    case Kind::kI32:
      return {kind, LoadLE<int32_t>(b, off), {}};
    case Kind::kU16:
      return {kind, LoadLE<uint16_t>(b, off), {}};
    case Kind::kI16:
      return {kind, LoadLE<int16_t>(b, off), {}};
    case Kind::kU8:
      return {kind, LoadLE<uint8_t>(b, off), {}};
    case Kind::kText:
      return {kind, 0, std::string(GetText(b, off, width))};
  }
  return {kind, 0, {}};
}

inline std::ostream& operator<<(std::ostream& os, const FieldValue& v) {
  return v.kind == Kind::kText ? os << '"' << v.text << '"' : os << v.number;
}

}  // namespace kw::famb::test
