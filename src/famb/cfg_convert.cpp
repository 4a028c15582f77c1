/*
 * Converts between the family-B device blocks held in a DeviceBlocks and channel 0's records in a
 * configuration image, in both directions. BlocksToRecords fills the records from the blocks, and
 * RecordsToBlocks fills the blocks from the records; both return early when the image is shorter
 * than kCfgImageSize. RecordOf locates each record, and per-area helpers do the field mapping. The
 * mappings for sensitivity, quality, bit rate, resolution, on-screen text and the mask's vertical
 * units are built so that a value carried one way comes back unchanged. The Correct functions
 * repair block or record values in place and report whether anything changed.
 */
#include "famb/cfg_convert.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "fama/records/alm_cfg.h"
#include "fama/records/area_rules.h"
#include "fama/records/audio_cfg.h"
#include "fama/records/catalogue.h"
#include "fama/records/dev_info.h"
#include "fama/records/dido_cfg.h"
#include "fama/records/hide_area_cfg.h"
#include "fama/records/md_cfg.h"
#include "fama/records/net_cfg.h"
#include "fama/records/rect.h"
#include "fama/records/rs485_cfg.h"
#include "fama/records/user_cfg.h"
#include "fama/records/video_cfg.h"
#include "stream/le_bytes.h"

namespace kw::famb {

namespace {

using rec::RecordId;
using stream::LoadLE;
using stream::StoreLE;

// Channel 0's record in the image; empty when the image is too short to hold it, so the
// bounded loads and stores below then read 0 and write nothing.
std::span<uint8_t> RecordOf(std::span<uint8_t> image, RecordId id) {
  const std::size_t off = rec::ImageOffset(id);
  const std::size_t size = rec::Info(id).size;
  // off is checked first, so image.size() - off is only computed when it cannot wrap below zero.
  if (off > image.size() || image.size() - off < size) return {};
  return image.subspan(off, size);
}

// Record offsets this conversion fills that the record headers do not name.
struct NetCfgAt {
  static constexpr std::size_t kAddressMode = 12;
  static constexpr std::size_t kGateway = 76;
  static constexpr std::size_t kDns = 96;
  static constexpr std::size_t kDdnsActive = 140;
  static constexpr std::size_t kPppoeActive = 272;
  static constexpr std::size_t kPppoeAccount = 276;
  static constexpr std::size_t kPppoePassword = 316;
  // The account field starts at 276 and the password at 316, 40 bytes apart. The password's 40
  // bytes end at 356, before the UPnP word at 360.
  static constexpr std::size_t kPppoeWidth = 40;
  static constexpr std::size_t kUpnp = 360;
};
// Fixed device-info values written by ReadDevInfo: a fixed model text, device type 12, and 1 and
// 10 in bytes 167 and 169.
struct DevInfoAt {
  static constexpr std::size_t kByte167 = 167;
  static constexpr std::size_t kByte169 = 169;
  static constexpr std::string_view kModel = "Morvalqen";
  static constexpr int32_t kDevType = 12;
};
// Only kTvSystem values 1 (PAL) and 0 (NTSC) are mapped to the device standard. The codec word is
// always written as 2. Word 4 is written as 1, and byte 8 and word 144 as 0.
struct VideoCfgAt {
  static constexpr std::size_t kWord4 = 4;
  static constexpr std::size_t kByte8 = 8;
  static constexpr std::size_t kWord144 = 144;
  static constexpr int32_t kPal = 1;
  static constexpr int32_t kNtsc = 0;
  static constexpr int32_t kH264 = 2;
};
// The audio input word at 40 is carried both ways between the record and the device's audio-input
// block.
struct AudioCfgAt {
  static constexpr std::size_t kInput = 40;
  static constexpr int32_t kCodec = 101;
  static constexpr int32_t kBits = 16;
};
// Offsets of area 0's fields in the MDCfg record: the start of the area table plus the field's
// offset within an area. Only this first area is read or written.
struct MDCfgAt {
  static constexpr std::size_t kArea0 = rec::MDCfg::kAreas;
  static constexpr std::size_t kActive = kArea0 + rec::MDArea::kActive;
  static constexpr std::size_t kSensitivity = kArea0 + rec::MDArea::kSensitivity;
  static constexpr std::size_t kRect = kArea0 + rec::MDArea::kRect;
};
// Offsets within the first hide mask: the mask table start plus the field's offset within a mask.
struct HideAt {
  static constexpr std::size_t kActive = rec::HideAreaCfg::kMasks + rec::HideMask::kActive;
  static constexpr std::size_t kRect = rec::HideAreaCfg::kMasks + rec::HideMask::kRect;
};
// Serial settings sit at fixed words. Only the first PTZ table entry is used, and its protocol and
// speed are forced to 1 and 50 in both directions.
struct Rs485At {
  static constexpr std::size_t kBaud = 4;
  static constexpr std::size_t kDataBits = 8;
  static constexpr std::size_t kParity = 12;
  static constexpr std::size_t kStopBits = 16;
  static constexpr std::size_t kEntry0 = rec::Rs485PtzEntry::kTable;
  static constexpr uint8_t kProtocol = 1;
  static constexpr uint8_t kSpeed = 50;
};
// Link 0 is the digital-input alarm and link 1 the motion-detection alarm, one link size after it.
struct AlmAt {
  static constexpr int32_t kOutputDuration = 10;
  static constexpr std::size_t kLink0 = rec::AlmCfg::kLinks;
  static constexpr std::size_t kLink1 = rec::AlmCfg::kLinks + rec::AlmLink::kSize;
  static constexpr std::size_t kByte4 = 4;  // in a link; written 1
  static constexpr uint8_t kMotionDetection = 1;
  static constexpr uint8_t kDigitalInput = 2;
};
// Words of the DI/DO record that ReadAlarms always sets to 1.
struct DiDoAt {
  static constexpr std::size_t kWord0 = 0;
  static constexpr std::size_t kWord264 = 264;
};

// Device resolution 1 maps to width 352, and 2 or 3 map to 704. On the way back only a width of
// exactly 352 gives 1; any other width gives 3.
constexpr int kWidthSmall = 352;
constexpr int kWidthLarge = 704;
constexpr int kHeightPal = 288;
constexpr int kHeightNtsc = 240;
constexpr int32_t kBitRate4000 = 4000;  // the device's 4000 kbit/s is 4 Mbit/s
// 4194304 is 4096 × 1024. A device rate of 4000 is therefore stored as 4 Mbit/s, not 4000 × 1024 =
// 4096000, and 4194304 / 1024 = 4096 maps back to 4000.
constexpr int32_t kBitRate4M = 4194304;
constexpr int kKilo = 1024;
constexpr int kSensitivityMax = 160;  // of the records
// Device motion sensitivity runs 0..100, against the record's 0..160, and the two scales run in
// opposite directions.
constexpr int kDeviceSensitivityMax = 100;

// The device's quality values for the levels 0 (worst) .. 5 (best).
constexpr std::array<int32_t, 6> kDeviceQuality = {31, 14, 9, 6, 5, 4};
// Level returned for a device quality value the table does not list; for example, device value 7
// gives level 4.
constexpr int kDefaultQualityLevel = 4;
// Device value returned for a level outside 0..5; for example, level 9 or -1 gives 4.
constexpr int32_t kDefaultDeviceQuality = 4;

// Moves a text field between blocks. The source is read with its own width and written with the
// destination's width, so differing widths on the two sides are bridged.
void Copy(std::span<uint8_t> to, std::size_t toOff, std::size_t toWidth,
          std::span<const uint8_t> from, std::size_t fromOff, std::size_t fromWidth) {
  PutText(to, toOff, toWidth, GetText(from, fromOff, fromWidth));
}

// Keeps only the low 8 bits of v; for example, 300 is stored as 44.
void PutByte(std::span<uint8_t> b, std::size_t off, int v) {
  StoreLE(b, off, static_cast<uint8_t>(v));
}
uint8_t Byte(std::span<const uint8_t> b, std::size_t off) {
  return LoadLE<uint8_t>(b, off);
}

// The whole record is zeroed first, so every field this function does not set reads 0. The 16-bit
// device ports are widened to the record's 32-bit words.
void ReadNet(const DeviceBlocks& d, std::span<uint8_t> net) {
  std::fill(net.begin(), net.end(), 0);
  StoreLE<int32_t>(net, rec::NetCfg::kDataPort, LoadLE<uint16_t>(d.net, TC2Net::kDataPort));
  StoreLE<int32_t>(net, rec::NetCfg::kWebPort, LoadLE<uint16_t>(d.net, TC2Net::kWebPort));
  StoreLE<int32_t>(net, NetCfgAt::kAddressMode, 0);
  const std::size_t w = rec::NetCfg::kAddressWidth;
  Copy(net, rec::NetCfg::kIp, w, d.net, TC2Net::kIp, TC2Net::kAddressWidth);
  Copy(net, rec::NetCfg::kMask, w, d.net, TC2Net::kMask, TC2Net::kAddressWidth);
  Copy(net, NetCfgAt::kGateway, w, d.net, TC2Net::kGateway, TC2Net::kAddressWidth);
  Copy(net, NetCfgAt::kDns, w, d.net, TC2Net::kDns, TC2Net::kAddressWidth);
  // The six raw MAC bytes become 17 lowercase characters plus a NUL, which fits in 32. For
  // example, bytes 10 and 255 print as "0a" and "ff"; ParseMac reads this form back.
  char mac[32];
  const uint8_t* m = d.net.data() + TC2Net::kMac;
  std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4],
                m[5]);
  PutText(net, rec::NetCfg::kMac, w, mac);
  StoreLE<int32_t>(net, NetCfgAt::kPppoeActive, LoadLE<int32_t>(d.pppoe, TC2Pppoe::kAutoStart));
  Copy(net, NetCfgAt::kPppoeAccount, NetCfgAt::kPppoeWidth, d.pppoe, TC2Pppoe::kAccount,
       TC2Pppoe::kTextWidth);
  Copy(net, NetCfgAt::kPppoePassword, NetCfgAt::kPppoeWidth, d.pppoe, TC2Pppoe::kPassword,
       TC2Pppoe::kTextWidth);
  // UPnP on and DDNS off are constants here, and WriteNet does not carry them back to the device.
  StoreLE<int32_t>(net, NetCfgAt::kUpnp, 1);
  StoreLE<int32_t>(net, NetCfgAt::kDdnsActive, 0);
}

// Zeroes the record and then fills it. The model and device type are fixed values, the versions
// come from the net block, and the device name fills both the name and the description. It reports
// one video channel, one audio channel, one alarm input and one alarm output.
void ReadDevInfo(const DeviceBlocks& d, std::span<uint8_t> info) {
  using rec::DevInfo;
  std::fill(info.begin(), info.end(), 0);
  PutText(info, DevInfo::kModel, DevInfo::kModelWidth, DevInfoAt::kModel);
  StoreLE<int32_t>(info, DevInfo::kDevType, DevInfoAt::kDevType);
  Copy(info, DevInfo::kSoftwareVersion, DevInfo::kVersionWidth, d.net, TC2Net::kSoftwareVersion,
       TC2Net::kVersionWidth);
  Copy(info, DevInfo::kFileVersion, DevInfo::kVersionWidth, d.net, TC2Net::kFileVersion,
       TC2Net::kVersionWidth);
  Copy(info, DevInfo::kName, DevInfo::kNameWidth, d.net, TC2Net::kName, TC2Net::kNameWidth);
  Copy(info, DevInfo::kDescription, DevInfo::kDescriptionWidth, d.net, TC2Net::kName,
       TC2Net::kNameWidth);
  StoreLE<int32_t>(info, DevInfo::kChannels, 1);
  PutByte(info, DevInfo::kAudioChannels, 1);
  PutByte(info, DevInfo::kAlarmInputs, 1);
  PutByte(info, DevInfo::kAlarmOutputs, 1);
  PutByte(info, DevInfoAt::kByte167, 1);
  PutByte(info, DevInfo::kLanguage, 0);
  PutByte(info, DevInfoAt::kByte169, 10);
}

// Groups of UserCfg entries.
constexpr int32_t kGuestGroup = 1;
constexpr int32_t kSystemGroup = 2;
constexpr int32_t kAdminGroup = 3;

// Builds the user list in order: the administrator as entry 0, then each non-empty system-user
// slot, then each non-empty guest slot. Adding stops once count reaches kMaxUsers. The group
// number (3, 2 or 1) is written as both group and level, and count doubles as the index of the
// next entry.
void ReadUsers(const DeviceBlocks& d, std::span<uint8_t> users) {
  using rec::UserCfg;
  using rec::UserEntry;
  std::fill(users.begin(), users.end(), 0);
  int count = 0;
  auto add = [&](std::size_t slot, int32_t group) {
    const std::size_t e = UserCfg::kEntries + UserCfg::kEntrySize * static_cast<std::size_t>(count);
    StoreLE<int32_t>(users, e + UserEntry::kGroup, group);
    StoreLE<int32_t>(users, e + UserEntry::kLevel, group);
    Copy(users, e + UserEntry::kName, UserEntry::kTextWidth, d.users, slot + TC2Users::kName,
         TC2Users::kTextWidth);
    Copy(users, e + UserEntry::kPassword, UserEntry::kTextWidth, d.users,
         slot + TC2Users::kPassword, TC2Users::kTextWidth);
    ++count;
  };
  add(TC2Users::kAdmin, kAdminGroup);
  for (const auto& [list, group] :
       {std::pair{TC2Users::kSystemUsers, kSystemGroup}, std::pair{TC2Users::kGuests, kGuestGroup}})
    for (std::size_t k = 0; k < TC2Users::kListLength && count < UserCfg::kMaxUsers; ++k) {
      const std::size_t slot = list + TC2Users::kEntrySize * k;
      if (!GetText(d.users, slot + TC2Users::kName, TC2Users::kTextWidth).empty()) add(slot, group);
    }
  StoreLE<int32_t>(users, UserCfg::kCount, count);
}

// X and Y are the device's unsigned 16-bit positions reinterpreted as signed; for example, 40000
// becomes -25536. WriteOsd turns this back into 40000.
void ReadOsdItem(std::span<uint8_t> video, std::size_t item, bool shown, uint16_t x, uint16_t y) {
  PutByte(video, item + rec::OsdItem::kLocalOverlay, 1);
  PutByte(video, item + rec::OsdItem::kShow, shown ? 1 : 0);
  StoreLE<int16_t>(video, item + rec::OsdItem::kX, static_cast<int16_t>(x));
  StoreLE<int16_t>(video, item + rec::OsdItem::kY, static_cast<int16_t>(y));
}

// Unlike the net and device-info records, this record is not cleared. Any field not written here
// keeps the value the image already held.
void ReadVideo(const DeviceBlocks& d, std::span<uint8_t> video) {
  using rec::VideoCfg;
  StoreLE<int32_t>(video, VideoCfg::kChannel, 0);
  StoreLE<int32_t>(video, VideoCfgAt::kWord4, 1);
  // A standard other than PAL or NTSC leaves the record's TV system unchanged.
  const uint8_t standard = d.net[TC2Net::kStandard];
  if (standard == TC2Net::kPal) StoreLE<int32_t>(video, VideoCfg::kTvSystem, VideoCfgAt::kPal);
  if (standard == TC2Net::kNtsc) StoreLE<int32_t>(video, VideoCfg::kTvSystem, VideoCfgAt::kNtsc);
  PutByte(video, VideoCfgAt::kByte8, 0);
  StoreLE<int32_t>(video, VideoCfg::kType13Marker, 0);
  StoreLE<int32_t>(video, VideoCfgAt::kWord144, 0);

  const int32_t resolution = LoadLE<int32_t>(d.encode, TC2Encode::kResolution);
  // The height is chosen from the TV system now stored in the record, so the standard must be
  // written before this point. A resolution outside 1..3 leaves the width and height unchanged.
  if (resolution >= 1 && resolution <= 3) {
    const bool pal = LoadLE<int32_t>(video, VideoCfg::kTvSystem) == VideoCfgAt::kPal;
    StoreLE<int32_t>(video, VideoCfg::kWidth, resolution == 1 ? kWidthSmall : kWidthLarge);
    StoreLE<int32_t>(video, VideoCfg::kHeight, pal ? kHeightPal : kHeightNtsc);
  }
  StoreLE<int32_t>(video, VideoCfg::kCodec, VideoCfgAt::kH264);
  const int32_t rateControl = LoadLE<int32_t>(d.encode, TC2Encode::kRateControl);
  StoreLE<int32_t>(video, VideoCfg::kRateControl, rateControl);
  // With rate control 0 the bit-rate word holds bits per second; otherwise the same word holds a
  // quality level from 0 to 5.
  if (rateControl == 0) {
    const int32_t kbit = LoadLE<int32_t>(d.encode, TC2Encode::kBitRate);
    // In 32-bit arithmetic, as the record holds it.
    // A rate too large for the record's bits per second is held at the largest it can
    // carry rather than wrapped.
    const int64_t bits = kbit == kBitRate4000
                             ? kBitRate4M
                             : std::clamp<int64_t>(int64_t{kbit} * kKilo, 0, INT32_MAX);
    StoreLE<int32_t>(video, VideoCfg::kBitRate, static_cast<int32_t>(bits));
  } else {
    StoreLE<int32_t>(video, VideoCfg::kBitRate,
                     QualityLevelOf(LoadLE<int32_t>(d.encode, TC2Encode::kQuality)));
  }
  // The device's kLimited value is carried as the I-frame interval, and WriteEncode writes it back
  // to the same place.
  StoreLE<int32_t>(video, VideoCfg::kIFrameInterval,
                   LoadLE<int32_t>(d.encode, TC2Encode::kLimited));
  StoreLE<int32_t>(video, VideoCfg::kFrameRate, LoadLE<int32_t>(d.encode, TC2Encode::kFrameRate));

  // The record keeps the colours in the order brightness, contrast, hue, saturation at +0..+3.
  // WriteOsd reads them from the same offsets.
  PutByte(video, VideoCfg::kColors, d.color[TC2Color::kBrightness]);
  PutByte(video, VideoCfg::kColors + 1, d.color[TC2Color::kContrast]);
  PutByte(video, VideoCfg::kColors + 2, d.color[TC2Color::kHue]);
  PutByte(video, VideoCfg::kColors + 3, d.color[TC2Color::kSaturation]);

  const std::string_view title = GetText(d.osd, TC2Osd::kTitle, TC2Osd::kTitleWidth);
  PutText(video, VideoCfg::kTitle, VideoCfg::kTitleWidth, title);
  // The title counts as shown only when non-empty, the time when its flag is positive, and the
  // frame rate only when its flag is exactly 1.
  ReadOsdItem(video, VideoCfg::kTitleOsd, !title.empty(), LoadLE<uint16_t>(d.osd, TC2Osd::kTitleX),
              LoadLE<uint16_t>(d.osd, TC2Osd::kTitleY));
  ReadOsdItem(video, VideoCfg::kTimeOsd, LoadLE<int32_t>(d.osd, TC2Osd::kTimeShown) > 0,
              LoadLE<uint16_t>(d.osd, TC2Osd::kTimeX), LoadLE<uint16_t>(d.osd, TC2Osd::kTimeY));
  ReadOsdItem(video, VideoCfg::kFrameRateOsd, LoadLE<int32_t>(d.osd, TC2Osd::kRateShown) == 1,
              LoadLE<uint16_t>(d.osd, TC2Osd::kRateX), LoadLE<uint16_t>(d.osd, TC2Osd::kRateY));
}

// The audio is described as 16-bit mono, so the block align is 16 / 8 × 1 = 2. The bytes per
// second are the device sample rate times 2; for example, 8000 Hz gives 16000.
void ReadAudio(const DeviceBlocks& d, std::span<uint8_t> audio) {
  using rec::AudioCfg;
  constexpr int32_t kChannels = 1;
  constexpr int32_t kBlockAlign = AudioCfgAt::kBits / 8 * kChannels;
  StoreLE<int32_t>(audio, AudioCfg::kChannel, 0);
  StoreLE<int32_t>(audio, AudioCfg::kActive, 1);
  StoreLE<int32_t>(audio, AudioCfg::kCodec, AudioCfgAt::kCodec);
  StoreLE<int32_t>(audio, AudioCfg::kChannels, kChannels);
  const int32_t rate = LoadLE<int32_t>(d.encode, TC2Encode::kSampleRate);
  StoreLE<int32_t>(audio, AudioCfg::kSampleRate, rate);
  StoreLE<int32_t>(audio, AudioCfg::kBitsPerSample, AudioCfgAt::kBits);
  StoreLE<int32_t>(audio, AudioCfg::kBlockAlign, kBlockAlign);
  StoreLE<uint32_t>(audio, AudioCfg::kAvgBytesPerSec, static_cast<uint32_t>(rate) * kBlockAlign);
  StoreLE<int32_t>(audio, AudioCfgAt::kInput, LoadLE<int32_t>(d.audioIn, TC2AudioIn::kInput));
}

// The device's on byte fills both the record-wide flag and area 0's flag. The sensitivity is
// converted to the record's scale, and the 16-bit rectangle is widened. The device's cell grid and
// schedules are not read.
void ReadMotion(const DeviceBlocks& d, std::span<uint8_t> md) {
  StoreLE<int32_t>(md, rec::MDCfg::kChannel, 0);
  StoreLE<int32_t>(md, rec::MDCfg::kAnyActive, d.motion[TC2Motion::kOn]);
  PutByte(md, MDCfgAt::kActive, d.motion[TC2Motion::kOn]);
  PutByte(md, MDCfgAt::kSensitivity, SensitivityFromDevice(d.motion[TC2Motion::kSensitivity]));
  const std::size_t r = MDCfgAt::kRect;
  StoreLE<int32_t>(md, r + rec::RectEntry::kLeft, LoadLE<uint16_t>(d.motion, TC2Motion::kLeft));
  StoreLE<int32_t>(md, r + rec::RectEntry::kTop, LoadLE<uint16_t>(d.motion, TC2Motion::kTop));
  StoreLE<int32_t>(md, r + rec::RectEntry::kRight, LoadLE<uint16_t>(d.motion, TC2Motion::kRight));
  StoreLE<int32_t>(md, r + rec::RectEntry::kBottom, LoadLE<uint16_t>(d.motion, TC2Motion::kBottom));
}

// The device's vertical values are in doubled units, so top and bottom are halved with truncation.
// For example, top 101 and height 60 give top 50 and bottom 80. The left and width are used as
// they are.
void ReadMask(const DeviceBlocks& d, std::span<uint8_t> hide) {
  const int32_t on = LoadLE<int32_t>(d.mask, TC2Mask::kOn);
  StoreLE<int32_t>(hide, rec::HideAreaCfg::kChannel, 0);
  // The device's written-on value is reported as 1 in the record-wide flag, while the mask's own
  // flag keeps the raw device value.
  StoreLE<int32_t>(hide, rec::HideAreaCfg::kActiveOr, on == TC2Mask::kWrittenOn ? 1 : on);
  StoreLE<int32_t>(hide, HideAt::kActive, on);
  const int32_t left = LoadLE<uint16_t>(d.mask, TC2Mask::kLeft);
  const int32_t top = LoadLE<uint16_t>(d.mask, TC2Mask::kTop);
  const int32_t width = LoadLE<uint16_t>(d.mask, TC2Mask::kWidth);
  const int32_t height = LoadLE<uint16_t>(d.mask, TC2Mask::kHeight);
  StoreLE<int32_t>(hide, HideAt::kRect + rec::RectEntry::kLeft, left);
  StoreLE<int32_t>(hide, HideAt::kRect + rec::RectEntry::kTop, top / 2);
  StoreLE<int32_t>(hide, HideAt::kRect + rec::RectEntry::kRight, left + width);
  StoreLE<int32_t>(hide, HideAt::kRect + rec::RectEntry::kBottom, (top + height) / 2);
}

// The single-byte data bits, parity and stop bits are widened to 32-bit words. The PTZ protocol
// and speed are fixed values, not read from the device.
void ReadSerial(const DeviceBlocks& d, std::span<uint8_t> rs) {
  StoreLE<int32_t>(rs, Rs485At::kBaud, LoadLE<int32_t>(d.serial, TC2Serial::kBaud));
  StoreLE<int32_t>(rs, Rs485At::kDataBits, d.serial[TC2Serial::kDataBits]);
  StoreLE<int32_t>(rs, Rs485At::kParity, d.serial[TC2Serial::kParity]);
  StoreLE<int32_t>(rs, Rs485At::kStopBits, d.serial[TC2Serial::kStopBits]);
  PutByte(rs, Rs485At::kEntry0 + rec::Rs485PtzEntry::kAddress, d.serial[TC2Serial::kAddress]);
  PutByte(rs, Rs485At::kEntry0 + rec::Rs485PtzEntry::kProtocol, Rs485At::kProtocol);
  PutByte(rs, Rs485At::kEntry0 + rec::Rs485PtzEntry::kSpeed, Rs485At::kSpeed);
}

// Fills one alarm link. Switch-output is set only when the output channel is above 0, so a device
// output of 0 reads as no output. The source channel is always 0 and byte 4 is always 1.
void ReadLink(std::span<uint8_t> alm, std::size_t link, uint8_t kind, uint8_t record,
              uint8_t output, uint8_t preset) {
  using rec::AlmLink;
  PutByte(alm, link + AlmLink::kKind, kind);
  PutByte(alm, link + AlmLink::kSourceChannel, 0);
  PutByte(alm, link + AlmLink::kRecord, record);
  PutByte(alm, link + AlmAt::kByte4, 1);
  PutByte(alm, link + AlmLink::kSwitchOutput, output > 0 ? 1 : 0);
  PutByte(alm, link + AlmLink::kOutputChannel, output);
  PutByte(alm, link + AlmLink::kPreset, preset);
}

// Both links take the device's alarm-input record flag. The preset reaches link 0 only when the
// device's preset-on byte is set. The DI/DO input flag takes the low byte of the device's input-on
// word, and the output flag is always 1.
void ReadAlarms(const DeviceBlocks& d, std::span<uint8_t> alm, std::span<uint8_t> dido) {
  const uint8_t record = d.alarmIn[TC2AlarmIn::kRecord];
  StoreLE<int32_t>(alm, rec::AlmCfg::kOutputDuration, AlmAt::kOutputDuration);
  ReadLink(alm, AlmAt::kLink0, AlmAt::kDigitalInput, record, d.alarmIn[TC2AlarmIn::kOutput],
           d.alarmIn[TC2AlarmIn::kPresetOn] != 0 ? d.alarmIn[TC2AlarmIn::kPreset] : 0);
  ReadLink(alm, AlmAt::kLink1, AlmAt::kMotionDetection, record, d.motion[TC2Motion::kAlarmOutput],
           0);
  StoreLE<int32_t>(dido, DiDoAt::kWord0, 1);
  PutByte(dido, rec::DiDoCfg::kInputs + rec::DiDoCfg::kActive,
          static_cast<uint8_t>(LoadLE<int32_t>(d.alarmIn, TC2AlarmIn::kInputOn)));
  StoreLE<int32_t>(dido, DiDoAt::kWord264, 1);
  PutByte(dido, rec::DiDoCfg::kOutputs + rec::DiDoCfg::kActive, 1);
}

// Replaces a schedule whose day code (at schedule + 4) is not 9 by the whole day.
bool CorrectSchedule(std::span<uint8_t> block, std::size_t schedule) {
  // Returns false when the schedule already carries the whole-day code, so callers can tell
  // whether the block changed.
  if (block[schedule + 4] == WholeDay::kDayCode) return false;
  PutWholeDay(block, schedule);
  return true;
}

// Schedule entry e starts at kSchedules + e × kScheduleSize in the motion block; for example,
// entry 0 is at kSchedules itself.
constexpr std::size_t MotionSchedule(std::size_t entry) {
  return TC2Motion::kSchedules + TC2Motion::kScheduleSize * entry;
}

}  // namespace

// Scales 0..100 onto 0..160 with rec::MulDivRoundEven, then inverts and clamps. For example,
// device 25 gives 40, then 160 − 40 = 120. Device 0 gives 160, and device 200 gives 320 and then
// −160, clamped to 0.
int SensitivityFromDevice(int device) {
  const int64_t scaled = rec::MulDivRoundEven(device, kSensitivityMax, kDeviceSensitivityMax);
  return static_cast<int>(std::clamp<int64_t>(kSensitivityMax - scaled, 0, kSensitivityMax));
}

// The inverse of SensitivityFromDevice: the value is clamped to 0..160, inverted, then scaled to
// 0..100. For example, 120 gives 160 − 120 = 40, then 40 × 100 / 160 = 25, and 200 is clamped to
// 160 and gives 0.
int SensitivityToDevice(int stored) {
  stored = std::clamp(stored, 0, static_cast<int>(kSensitivityMax));
  return static_cast<int>(rec::MulDivRoundEven(kSensitivityMax - int64_t{stored},
                                               kDeviceSensitivityMax, kSensitivityMax));
}

// The level is the value's index in kDeviceQuality; for example, device value 9 gives level 2.
int QualityLevelOf(int32_t deviceQuality) {
  const auto it = std::find(kDeviceQuality.begin(), kDeviceQuality.end(), deviceQuality);
  return it == kDeviceQuality.end() ? kDefaultQualityLevel
                                    : static_cast<int>(it - kDeviceQuality.begin());
}

// Looks the level up in kDeviceQuality; for example, level 2 gives device value 9.
int32_t DeviceQualityOf(int32_t level) {
  return level >= 0 && level < static_cast<int32_t>(kDeviceQuality.size())
             ? kDeviceQuality[static_cast<std::size_t>(level)]
             : kDefaultDeviceQuality;
}

// Reads byte i from characters 3i and 3i+1, which must be preceded by ':' for i > 0. A wrong
// separator or a non-hex digit leaves that byte 0, and text too short for a byte stops the loop
// with the remaining bytes 0. For example, "0a:ff" gives {10, 255, 0, 0, 0, 0}.
std::array<uint8_t, 6> ParseMac(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::array<uint8_t, 6> mac{};
  for (std::size_t i = 0; i < mac.size(); ++i) {
    const std::size_t at = 3 * i;
    if (at + 1 >= text.size()) break;
    if (i > 0 && text[at - 1] != ':') continue;
    const int hi = hex(text[at]), lo = hex(text[at + 1]);
    if (hi >= 0 && lo >= 0) mac[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return mac;
}

// A short image returns false before anything, blocks included, is changed. Otherwise the blocks'
// schedules are corrected first, all records are filled, and the return value says whether a
// schedule was corrected.
bool BlocksToRecords(DeviceBlocks& d, std::span<uint8_t> image) {
  if (image.size() < kCfgImageSize) return false;
  bool corrected = CorrectSchedule(d.alarmIn, TC2AlarmIn::kSchedule);
  // The call is written before the ||, so it always runs even when corrected is already true.
  corrected = CorrectSchedule(d.motion, MotionSchedule(0)) || corrected;

  ReadNet(d, RecordOf(image, RecordId::NetCfg));
  ReadDevInfo(d, RecordOf(image, RecordId::DevInfo));
  ReadUsers(d, RecordOf(image, RecordId::UserCfg));
  ReadVideo(d, RecordOf(image, RecordId::VideoCfg));
  ReadAudio(d, RecordOf(image, RecordId::AudioCfg));
  ReadMotion(d, RecordOf(image, RecordId::MDCfg));
  ReadMask(d, RecordOf(image, RecordId::HideAreaCfg));
  ReadSerial(d, RecordOf(image, RecordId::RS485Cfg));
  ReadAlarms(d, RecordOf(image, RecordId::AlmCfg), RecordOf(image, RecordId::DiDoCfg));
  return corrected;
}

// Caps the device's kLimited value at kLimitedMax in the encode block. It returns true only when
// the value had to be lowered.
bool CorrectEncode(DeviceBlocks& d) {
  if (LoadLE<int32_t>(d.encode, TC2Encode::kLimited) <= TC2Encode::kLimitedMax) return false;
  StoreLE<int32_t>(d.encode, TC2Encode::kLimited, TC2Encode::kLimitedMax);
  return true;
}

// Acts only when motion detection is on and the area's right or bottom is 0. It then switches
// detection off, clears the cell grid and the rectangle in the motion block, and clears the
// rectangle in the MDCfg record, returning true.
bool CorrectMotionArea(DeviceBlocks& d, std::span<uint8_t> image) {
  if (image.size() < kCfgImageSize) return false;
  if (d.motion[TC2Motion::kOn] == 0) return false;
  if (LoadLE<uint16_t>(d.motion, TC2Motion::kRight) != 0 &&
      LoadLE<uint16_t>(d.motion, TC2Motion::kBottom) != 0)
    return false;
  d.motion[TC2Motion::kOn] = 0;
  std::fill_n(d.motion.begin() + TC2Motion::kCells, TC2Motion::kCellCount, 0);
  for (const std::size_t at :
       {TC2Motion::kLeft, TC2Motion::kTop, TC2Motion::kRight, TC2Motion::kBottom})
    StoreLE<uint16_t>(d.motion, at, 0);
  const auto md = RecordOf(image, RecordId::MDCfg);
  for (const std::size_t at : {rec::RectEntry::kLeft, rec::RectEntry::kTop, rec::RectEntry::kRight,
                               rec::RectEntry::kBottom})
    StoreLE<int32_t>(md, MDCfgAt::kRect + at, 0);
  // The record says off too, or the next configuration write would switch detection on
  // again with an empty area.
  StoreLE<int32_t>(md, rec::MDCfg::kAnyActive, 0);
  PutByte(md, MDCfgAt::kActive, 0);
  return true;
}

namespace {

// The device name comes from DevInfo, not from the net record. The 32-bit record ports are cut to
// 16 bits; for example, 70000 becomes 4464. DDNS, UPnP and the address mode are not written back.
void WriteNet(std::span<uint8_t> image, DeviceBlocks& d) {
  const auto net = RecordOf(image, RecordId::NetCfg);
  const auto info = RecordOf(image, RecordId::DevInfo);
  const auto video = RecordOf(image, RecordId::VideoCfg);
  Copy(d.net, TC2Net::kName, TC2Net::kNameWidth, info, rec::DevInfo::kName,
       rec::DevInfo::kNameWidth);
  StoreLE<uint16_t>(d.net, TC2Net::kDataPort,
                    static_cast<uint16_t>(LoadLE<int32_t>(net, rec::NetCfg::kDataPort)));
  StoreLE<uint16_t>(d.net, TC2Net::kWebPort,
                    static_cast<uint16_t>(LoadLE<int32_t>(net, rec::NetCfg::kWebPort)));
  const std::size_t w = rec::NetCfg::kAddressWidth;
  Copy(d.net, TC2Net::kIp, TC2Net::kAddressWidth, net, rec::NetCfg::kIp, w);
  Copy(d.net, TC2Net::kMask, TC2Net::kAddressWidth, net, rec::NetCfg::kMask, w);
  Copy(d.net, TC2Net::kGateway, TC2Net::kAddressWidth, net, NetCfgAt::kGateway, w);
  Copy(d.net, TC2Net::kDns, TC2Net::kAddressWidth, net, NetCfgAt::kDns, w);
  const auto mac = ParseMac(GetText(net, rec::NetCfg::kMac, w));
  std::copy(mac.begin(), mac.end(), d.net.begin() + TC2Net::kMac);
  const int32_t tv = LoadLE<int32_t>(video, rec::VideoCfg::kTvSystem);
  // The emptiness check is needed because loads from an empty record read 0, which equals the NTSC
  // value. Without it, a missing video record would force the device to NTSC.
  if (!video.empty() && tv == VideoCfgAt::kPal) d.net[TC2Net::kStandard] = TC2Net::kPal;
  if (!video.empty() && tv == VideoCfgAt::kNtsc) d.net[TC2Net::kStandard] = TC2Net::kNtsc;

  StoreLE<int32_t>(d.pppoe, TC2Pppoe::kAutoStart, LoadLE<int32_t>(net, NetCfgAt::kPppoeActive));
  Copy(d.pppoe, TC2Pppoe::kAccount, TC2Pppoe::kTextWidth, net, NetCfgAt::kPppoeAccount,
       NetCfgAt::kPppoeWidth);
  Copy(d.pppoe, TC2Pppoe::kPassword, TC2Pppoe::kTextWidth, net, NetCfgAt::kPppoePassword,
       NetCfgAt::kPppoeWidth);
}

// Entry 0 is the administrator; later entries go by group into the next free slot of
// the guests (group 1) or of the system users (any other group). Returns the entries
// that found no free slot.
int WriteUsers(std::span<const uint8_t> users, DeviceBlocks& d) {
  using rec::UserCfg;
  using rec::UserEntry;
  // All device slots are cleared first, so users absent from the record disappear from the device.
  std::fill(d.users.begin(), d.users.end(), 0);
  // A stored count outside 0..kMaxUsers is clamped; for example, −3 gives 0 entries.
  const int count =
      std::clamp<int32_t>(LoadLE<int32_t>(users, UserCfg::kCount), 0, UserCfg::kMaxUsers);
  std::size_t systemUsed = 0, guestsUsed = 0;
  int leftOut = 0;
  for (int i = 0; i < count; ++i) {
    const std::size_t e = UserCfg::kEntries + UserCfg::kEntrySize * static_cast<std::size_t>(i);
    const std::string_view name = GetText(users, e + UserEntry::kName, UserEntry::kTextWidth);
    // An empty entry still uses up its index. An empty entry 0 therefore leaves the administrator
    // slot cleared, and no later entry moves into it.
    if (name.empty()) continue;
    std::size_t slot = 0;
    // Entry 0 is written at offset 0 of the users block without looking at its group.
    if (i > 0) {
      const bool guest = LoadLE<int32_t>(users, e + UserEntry::kGroup) == kGuestGroup;
      std::size_t& used = guest ? guestsUsed : systemUsed;
      // Once a list holds kListLength users, every further entry of that group is counted as left
      // out instead of written.
      if (used == TC2Users::kListLength) {
        ++leftOut;
        continue;
      }
      slot = (guest ? TC2Users::kGuests : TC2Users::kSystemUsers) + TC2Users::kEntrySize * used++;
    }
    PutText(d.users, slot + TC2Users::kName, TC2Users::kTextWidth, name);
    Copy(d.users, slot + TC2Users::kPassword, TC2Users::kTextWidth, users, e + UserEntry::kPassword,
         UserEntry::kTextWidth);
  }
  return leftOut;
}

// With rate control 0, bits per second become kbit: 2097152 gives 2048, and 4194304 gives 4096,
// which is written as 4000. Otherwise the word is a quality level converted to the device's
// quality value. The sample rate and bits per sample come from the audio record.
void WriteEncode(std::span<const uint8_t> video, std::span<const uint8_t> audio, DeviceBlocks& d) {
  using rec::VideoCfg;
  const bool small = LoadLE<int32_t>(video, VideoCfg::kWidth) == kWidthSmall;
  StoreLE<int32_t>(d.encode, TC2Encode::kResolution, small ? 1 : 3);
  const int32_t rateControl = LoadLE<int32_t>(video, VideoCfg::kRateControl);
  StoreLE<int32_t>(d.encode, TC2Encode::kRateControl, rateControl);
  const int32_t value = LoadLE<int32_t>(video, VideoCfg::kBitRate);
  if (rateControl == 0) {
    const int32_t kbit = value / kKilo;
    StoreLE<int32_t>(d.encode, TC2Encode::kBitRate,
                     kbit == kBitRate4M / kKilo ? kBitRate4000 : kbit);
  } else {
    StoreLE<int32_t>(d.encode, TC2Encode::kQuality, DeviceQualityOf(value));
  }
  StoreLE<int32_t>(d.encode, TC2Encode::kLimited,
                   LoadLE<int32_t>(video, VideoCfg::kIFrameInterval));
  StoreLE<int32_t>(d.encode, TC2Encode::kFrameRate, LoadLE<int32_t>(video, VideoCfg::kFrameRate));
  StoreLE<int32_t>(d.encode, TC2Encode::kSampleRate,
                   LoadLE<int32_t>(audio, rec::AudioCfg::kSampleRate));
  StoreLE<int32_t>(d.encode, TC2Encode::kBitsPerSample,
                   LoadLE<int32_t>(audio, rec::AudioCfg::kBitsPerSample));
}

// Positions go back from signed to unsigned 16 bits; for example, −1 becomes 65535. A hidden title
// is written as empty text, which ReadVideo reads back as hidden. The shown flags are widened
// bytes.
void WriteOsd(std::span<const uint8_t> video, DeviceBlocks& d) {
  using rec::OsdItem;
  using rec::VideoCfg;
  auto pos = [&](std::size_t item, std::size_t x, std::size_t y) {
    StoreLE<uint16_t>(d.osd, x, static_cast<uint16_t>(LoadLE<int16_t>(video, item + OsdItem::kX)));
    StoreLE<uint16_t>(d.osd, y, static_cast<uint16_t>(LoadLE<int16_t>(video, item + OsdItem::kY)));
  };
  StoreLE<int32_t>(d.osd, TC2Osd::kTimeShown, Byte(video, VideoCfg::kTimeOsd + OsdItem::kShow));
  pos(VideoCfg::kTimeOsd, TC2Osd::kTimeX, TC2Osd::kTimeY);
  const bool titleShown = Byte(video, VideoCfg::kTitleOsd + OsdItem::kShow) != 0;
  PutText(d.osd, TC2Osd::kTitle, TC2Osd::kTitleWidth,
          titleShown ? GetText(video, VideoCfg::kTitle, VideoCfg::kTitleWidth) : "");
  pos(VideoCfg::kTitleOsd, TC2Osd::kTitleX, TC2Osd::kTitleY);
  StoreLE<int32_t>(d.osd, TC2Osd::kRateShown,
                   Byte(video, VideoCfg::kFrameRateOsd + OsdItem::kShow));
  pos(VideoCfg::kFrameRateOsd, TC2Osd::kRateX, TC2Osd::kRateY);

  d.color[TC2Color::kBrightness] = Byte(video, VideoCfg::kColors);
  d.color[TC2Color::kContrast] = Byte(video, VideoCfg::kColors + 1);
  d.color[TC2Color::kSaturation] = Byte(video, VideoCfg::kColors + 3);
  d.color[TC2Color::kHue] = Byte(video, VideoCfg::kColors + 2);
}

// The on flag is taken from the first byte of the record's 32-bit flag. The alarm output is always
// 1, schedule 0 is set to the whole day, and every other schedule gets only the whole-day code.
void WriteMotion(std::span<const uint8_t> md, DeviceBlocks& d) {
  const uint8_t on = Byte(md, rec::MDCfg::kAnyActive);
  d.motion[TC2Motion::kOn] = on;
  d.motion[TC2Motion::kSensitivity] =
      static_cast<uint8_t>(SensitivityToDevice(Byte(md, MDCfgAt::kSensitivity)));
  d.motion[TC2Motion::kZero] = 0;
  d.motion[TC2Motion::kAlarmOutput] = 1;
  PutWholeDay(d.motion, MotionSchedule(0));
  for (std::size_t e = 1; e < TC2Motion::kScheduleCount; ++e)
    d.motion[MotionSchedule(e) + TC2MotionSchedule::kDayCode] = WholeDay::kDayCode;

  // Top and left become a starting cell through rec::MulDivRoundEven, while right and bottom use
  // plain division. The range is clamped to the grid, and a negative right or bottom selects no
  // cells. Cells are marked only when the flag is exactly 1.
  const auto rect = [&](std::size_t at) { return LoadLE<int32_t>(md, MDCfgAt::kRect + at); };
  const int32_t left = rect(rec::RectEntry::kLeft), top = rect(rec::RectEntry::kTop);
  const int32_t right = rect(rec::RectEntry::kRight), bottom = rect(rec::RectEntry::kBottom);
  std::fill_n(d.motion.begin() + TC2Motion::kCells, TC2Motion::kCellCount, 0);
  if (on == 1) {
    // Cells outside the grid are left out.
    const int64_t row0 = std::max<int64_t>(rec::MulDivRoundEven(top, 1, TC2Motion::kCellHeight), 0);
    const int64_t row1 = std::min<int64_t>(bottom / TC2Motion::kCellHeight, TC2Motion::kRows - 1);
    const int64_t col0 = std::max<int64_t>(rec::MulDivRoundEven(left, 1, TC2Motion::kCellWidth), 0);
    const int64_t col1 = std::min<int64_t>(right / TC2Motion::kCellWidth, TC2Motion::kColumns - 1);
    for (int64_t r = row0; r <= row1; ++r)
      for (int64_t c = col0; c <= col1; ++c)
        d.motion[TC2Motion::kCells + static_cast<std::size_t>(r * TC2Motion::kColumns + c)] = 1;
  }
  // The rectangle is stored even when detection is off, cut to 16 bits.
  StoreLE<uint16_t>(d.motion, TC2Motion::kLeft, static_cast<uint16_t>(left));
  StoreLE<uint16_t>(d.motion, TC2Motion::kTop, static_cast<uint16_t>(top));
  StoreLE<uint16_t>(d.motion, TC2Motion::kRight, static_cast<uint16_t>(right));
  StoreLE<uint16_t>(d.motion, TC2Motion::kBottom, static_cast<uint16_t>(bottom));
}

// The vertical values are doubled back: top 50 and bottom 80 give top 100 and height 60. The int64
// arithmetic keeps right − left and the doubling from overflowing before the cut to 16 bits. The
// image is changed as well as the device block.
void WriteMask(std::span<uint8_t> hide, DeviceBlocks& d) {
  const auto rect = [&](std::size_t at) {
    return int64_t{LoadLE<int32_t>(hide, HideAt::kRect + at)};
  };
  const int64_t left = rect(rec::RectEntry::kLeft), top = rect(rec::RectEntry::kTop);
  const int64_t right = rect(rec::RectEntry::kRight), bottom = rect(rec::RectEntry::kBottom);
  StoreLE<uint16_t>(d.mask, TC2Mask::kLeft, static_cast<uint16_t>(left));
  StoreLE<uint16_t>(d.mask, TC2Mask::kTop, static_cast<uint16_t>(top * 2));
  StoreLE<uint16_t>(d.mask, TC2Mask::kWidth, static_cast<uint16_t>(right - left));
  StoreLE<uint16_t>(d.mask, TC2Mask::kHeight, static_cast<uint16_t>((bottom - top) * 2));
  // The device's "on" is -1; the image keeps what the device will report.
  int32_t on = LoadLE<int32_t>(hide, rec::HideAreaCfg::kActiveOr);
  if (on == 1) {
    on = TC2Mask::kWrittenOn;
    StoreLE<int32_t>(hide, rec::HideAreaCfg::kActiveOr, on);
  }
  StoreLE<int32_t>(d.mask, TC2Mask::kOn, on);
}

// Narrows the data bits, parity and stop bits to single bytes. It also rewrites the record's PTZ
// protocol and speed to the fixed values.
void WriteSerial(std::span<uint8_t> rs, DeviceBlocks& d) {
  const std::size_t entry = Rs485At::kEntry0;
  d.serial[TC2Serial::kAddress] = Byte(rs, entry + rec::Rs485PtzEntry::kAddress);
  StoreLE<int32_t>(d.serial, TC2Serial::kBaud, LoadLE<int32_t>(rs, Rs485At::kBaud));
  d.serial[TC2Serial::kDataBits] = static_cast<uint8_t>(LoadLE<int32_t>(rs, Rs485At::kDataBits));
  d.serial[TC2Serial::kParity] = static_cast<uint8_t>(LoadLE<int32_t>(rs, Rs485At::kParity));
  d.serial[TC2Serial::kStopBits] = static_cast<uint8_t>(LoadLE<int32_t>(rs, Rs485At::kStopBits));
  PutByte(rs, entry + rec::Rs485PtzEntry::kProtocol, Rs485At::kProtocol);
  PutByte(rs, entry + rec::Rs485PtzEntry::kSpeed, Rs485At::kSpeed);
}

// The input-on word takes the DI/DO input flag. The preset-on flag follows from a non-zero preset,
// and the alarm-input schedule is corrected without reporting it.
void WriteAlarmIn(std::span<const uint8_t> alm, std::span<const uint8_t> dido, DeviceBlocks& d) {
  using rec::AlmLink;
  StoreLE<int32_t>(d.alarmIn, TC2AlarmIn::kInputOn,
                   Byte(dido, rec::DiDoCfg::kInputs + rec::DiDoCfg::kActive));
  // Recording and the alarm output follow the record both ways: a link switched off
  // switches the device's off (output channel 0 is no output).
  d.alarmIn[TC2AlarmIn::kRecord] = Byte(alm, AlmAt::kLink0 + AlmLink::kRecord) != 0 ? 1 : 0;
  d.alarmIn[TC2AlarmIn::kOutput] = Byte(alm, AlmAt::kLink0 + AlmLink::kSwitchOutput) != 0
                                       ? Byte(alm, AlmAt::kLink0 + AlmLink::kOutputChannel)
                                       : 0;
  const uint8_t preset = Byte(alm, AlmAt::kLink0 + AlmLink::kPreset);
  d.alarmIn[TC2AlarmIn::kPresetOn] = preset != 0 ? 1 : 0;
  d.alarmIn[TC2AlarmIn::kPreset] = preset;
  CorrectSchedule(d.alarmIn, TC2AlarmIn::kSchedule);
}

}  // namespace

// The image is both source and target: WriteMask and WriteSerial rewrite fields in it. A short
// image returns a default BlocksWritten and leaves the blocks unchanged.
BlocksWritten RecordsToBlocks(std::span<uint8_t> image, DeviceBlocks& d) {
  const auto video = RecordOf(image, RecordId::VideoCfg);
  const auto audio = RecordOf(image, RecordId::AudioCfg);
  BlocksWritten written;
  if (image.size() < kCfgImageSize) return written;
  WriteNet(image, d);
  written.usersLeftOut = WriteUsers(RecordOf(image, RecordId::UserCfg), d);
  WriteEncode(video, audio, d);
  WriteOsd(video, d);
  // The audio input word at 40 goes straight back to the device's audio-input block.
  StoreLE<int32_t>(d.audioIn, TC2AudioIn::kInput, LoadLE<int32_t>(audio, AudioCfgAt::kInput));
  WriteMotion(RecordOf(image, RecordId::MDCfg), d);
  WriteMask(RecordOf(image, RecordId::HideAreaCfg), d);
  WriteSerial(RecordOf(image, RecordId::RS485Cfg), d);
  WriteAlarmIn(RecordOf(image, RecordId::AlmCfg), RecordOf(image, RecordId::DiDoCfg), d);
  return written;
}

}  // namespace kw::famb
