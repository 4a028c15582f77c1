// Blocks to records: every converted field of a device's blocks, and the corrections of
// what a device reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fama/records/video_cfg.h"
#include "famb/cfg_fixture.h"

namespace kw::famb::test {
namespace {

using rec::RecordId;

// One expected field of the converted image: which record, the offset, how to read it and what it
// must hold. width is used only for text.
struct RecordField {
  RecordId record;
  std::size_t offset;
  Kind kind;
  FieldValue expected;
  std::size_t width = 0;
};

FieldValue N(Kind k, int64_t v) {
  return {k, v, {}};
}
FieldValue T(std::string_view s) {
  return {Kind::kText, 0, std::string(s)};
}

// Each helper gives the expected value the same kind it is read with, because FieldValue's
// defaulted equality compares the kind as well as the number and the text.
RecordField I32(RecordId r, std::size_t off, int64_t v) {
  return {r, off, Kind::kI32, N(Kind::kI32, v)};
}
RecordField I16(RecordId r, std::size_t off, int64_t v) {
  return {r, off, Kind::kI16, N(Kind::kI16, v)};
}
RecordField U8(RecordId r, std::size_t off, int64_t v) {
  return {r, off, Kind::kU8, N(Kind::kU8, v)};
}
RecordField Txt(RecordId r, std::size_t off, std::size_t width, std::string_view v) {
  return {r, off, Kind::kText, T(v), width};
}

// Converts the fixture's blocks into an image filled with 0xEE and checks every listed field. A
// result of 0xEE marks a byte the conversion does not write, and a 0 marks one it cleared.
TEST(BlocksToRecords, EveryFieldOfAPlausibleDevice) {
  DeviceBlocks d = PlausibleDevice();
  std::vector<uint8_t> image = FilledImage();
  // The fixture's schedules already carry day code 9, so no block needs a correction and the call
  // returns false.
  EXPECT_FALSE(BlocksToRecords(d, image));  // nothing to correct

  // Worked values in the table: the NTSC standard with resolution 1 gives 352 by 240, and 512
  // kbit/s becomes 524288, which is 512 × 1024. Hue 44 comes before saturation 33, at 30 and 31.
  // The mask's right 116 is left 16 plus width 100, and its bottom 50 is (40 + 60) / 2. Audio
  // 16000 is 8000 × 16 / 8. Users are 52-byte entries from offset 4, each with its group twice: 3
  // for the administrator, 2 for system users, 1 for guests.
  const RecordField fields[] = {
      // NetCfg, cleared first: the bytes the blocks do not fill are 0.
      I32(kNet, 0, 6000),
      I32(kNet, 4, 0),
      I32(kNet, 8, 8080),
      I32(kNet, 12, 0),
      Txt(kNet, 16, 20, "192.168.1.20"),
      Txt(kNet, 36, 20, "00:1a:2b:03:04:05"),
      Txt(kNet, 56, 20, "255.255.255.0"),
      Txt(kNet, 76, 20, "192.168.1.1"),
      Txt(kNet, 96, 20, "8.8.8.8"),
      I32(kNet, 140, 0),
      Txt(kNet, 148, 40, ""),
      I32(kNet, 272, 1),
      Txt(kNet, 276, 40, "dialer"),
      Txt(kNet, 316, 40, "secret"),
      I32(kNet, 360, 1),
      I32(kNet, 368, 0),
      // DevInfo, cleared first.
      Txt(kInfo, 0, 12, "Morvalqen"),
      I32(kInfo, 16, 12),
      Txt(kInfo, 20, 20, "V2.3.1 build 0907"),
      Txt(kInfo, 40, 20, "F1.0"),
      Txt(kInfo, 60, 20, "Gate-Cam"),
      Txt(kInfo, 80, 40, "Gate-Cam"),
      I32(kInfo, 124, 0),
      I32(kInfo, 160, 1),
      U8(kInfo, 164, 1),
      U8(kInfo, 165, 1),
      U8(kInfo, 166, 1),
      U8(kInfo, 167, 1),
      U8(kInfo, 168, 0),
      U8(kInfo, 169, 10),
      U8(kInfo, 172, 0),
      // UserCfg: administrator, the system users with a name, then the guests.
      I32(kUsers, 0, 4),
      I32(kUsers, 4, 3),
      I32(kUsers, 8, 3),
      Txt(kUsers, 12, 20, "admin"),
      Txt(kUsers, 32, 20, "pw0"),
      I32(kUsers, 56, 2),
      I32(kUsers, 60, 2),
      Txt(kUsers, 64, 20, "sys1"),
      Txt(kUsers, 84, 20, "pw1"),
      Txt(kUsers, 116, 20, "sys2"),
      I32(kUsers, 160, 1),
      I32(kUsers, 164, 1),
      Txt(kUsers, 168, 20, "guest1"),
      Txt(kUsers, 188, 20, "pwg"),
      I32(kUsers, 212, 0),
      Txt(kUsers, 220, 20, ""),
      // VideoCfg: only the converted fields are written.
      I32(kVideo, 0, 0),
      I32(kVideo, 4, 1),
      U8(kVideo, 8, 0),
      U8(kVideo, 9, 0xEE),
      I32(kVideo, 12, 0),
      I32(kVideo, 16, 352),
      I32(kVideo, 20, 240),
      I32(kVideo, 24, 2),
      U8(kVideo, 28, 11),
      U8(kVideo, 29, 22),
      U8(kVideo, 30, 44),
      U8(kVideo, 31, 33),
      I32(kVideo, 32, 25),
      I32(kVideo, 36, 20),
      I32(kVideo, 40, 0),
      I32(kVideo, 44, 524288),
      U8(kVideo, 48, 0xEE),
      Txt(kVideo, 56, 40, "Front door"),
      U8(kVideo, 96, 0xEE),
      U8(kVideo, 97, 1),
      U8(kVideo, 98, 1),
      U8(kVideo, 99, 0xEE),
      I16(kVideo, 100, 30),
      I16(kVideo, 102, 40),
      U8(kVideo, 105, 1),
      U8(kVideo, 106, 1),
      I16(kVideo, 108, 10),
      I16(kVideo, 110, 20),
      U8(kVideo, 121, 1),
      U8(kVideo, 122, 1),
      I16(kVideo, 124, 50),
      I16(kVideo, 126, 60),
      U8(kVideo, 128, 0xEE),
      I32(kVideo, 140, 0),
      I32(kVideo, 144, 0),
      // AudioCfg.
      I32(kAudio, 0, 0),
      I32(kAudio, 4, 1),
      I32(kAudio, 8, 101),
      I32(kAudio, 12, 1),
      I32(kAudio, 16, 8000),
      I32(kAudio, 20, 16000),
      I32(kAudio, 24, 2),
      I32(kAudio, 28, 16),
      U8(kAudio, 32, 0xEE),
      I32(kAudio, 40, 1),
      // MDCfg: area 0 only; sensitivity 50 on the device is 80 in the record.
      I32(kMd, 0, 0),
      I32(kMd, 4, 1),
      U8(kMd, 8, 1),
      U8(kMd, 10, 80),
      I32(kMd, 12, 64),
      I32(kMd, 16, 32),
      I32(kMd, 20, 128),
      I32(kMd, 24, 64),
      U8(kMd, 28, 0xEE),
      // HideAreaCfg: vertical values halved; the device's -1 is 1 in the any-active flag.
      I32(kHide, 0, 0),
      I32(kHide, 4, 1),
      I32(kHide, 8, -1),
      I32(kHide, 12, 16),
      I32(kHide, 16, 20),
      I32(kHide, 20, 116),
      I32(kHide, 24, 50),
      U8(kHide, 28, 0xEE),
      // RS485Cfg.
      U8(kRs, 0, 0xEE),
      I32(kRs, 4, 9600),
      I32(kRs, 8, 8),
      I32(kRs, 12, 2),
      I32(kRs, 16, 1),
      U8(kRs, 20, 5),
      U8(kRs, 21, 1),
      U8(kRs, 22, 50),
      U8(kRs, 23, 0xEE),
      U8(kRs, 24, 0xEE),
      // AlmCfg: link 0 the digital input, link 1 the motion alarm.
      I32(kAlm, 0, 10),
      U8(kAlm, 12, 2),
      U8(kAlm, 13, 0),
      U8(kAlm, 14, 0xEE),
      U8(kAlm, 15, 1),
      U8(kAlm, 16, 1),
      U8(kAlm, 17, 1),
      U8(kAlm, 18, 1),
      U8(kAlm, 19, 7),
      U8(kAlm, 20, 1),
      U8(kAlm, 21, 0),
      U8(kAlm, 23, 1),
      U8(kAlm, 24, 1),
      U8(kAlm, 25, 1),
      U8(kAlm, 26, 1),
      U8(kAlm, 27, 0),
      U8(kAlm, 28, 0xEE),
      // DiDoCfg.
      I32(kDiDo, 0, 1),
      U8(kDiDo, 4, 1),
      U8(kDiDo, 5, 0xEE),
      I32(kDiDo, 264, 1),
      U8(kDiDo, 268, 1),
      U8(kDiDo, 272, 0xEE),
  };
  // The failure message names the record and the offset, because many fields share a kind and a
  // value.
  for (const RecordField& f : fields)
    EXPECT_EQ(ReadField(Rec(image, f.record), f.offset, f.kind, f.width), f.expected)
        << rec::Info(f.record).name << " offset " << f.offset;
  // Records the blocks do not describe are left alone.
  const auto wifi = Rec(image, RecordId::WifiCfg);
  EXPECT_TRUE(std::all_of(wifi.begin(), wifi.end(), [](uint8_t b) { return b == 0xEE; }));
}

// Block values with a mapping of their own, one device change and the record field it
// gives each.
TEST(BlocksToRecords, MappedValues) {
  struct Case {
    const char* what;
    void (*change)(DeviceBlocks&);
    RecordField expect;
  };
  // -286331154 is four 0xEE bytes read as an int32, so those cases expect the field to be left
  // untouched: standard 7 writes no TV system, and resolution 4 writes neither the width nor the
  // height.
  const Case cases[] = {
      {"PAL", [](DeviceBlocks& d) { d.net[TC2Net::kStandard] = 1; }, I32(kVideo, 12, 1)},
      {"PAL height", [](DeviceBlocks& d) { d.net[TC2Net::kStandard] = 1; }, I32(kVideo, 20, 288)},
      {"other standard keeps the TV system", [](DeviceBlocks& d) { d.net[TC2Net::kStandard] = 7; },
       I32(kVideo, 12, -286331154)},
      {"resolution 2", [](DeviceBlocks& d) { PutI32(d.encode, TC2Encode::kResolution, 2); },
       I32(kVideo, 16, 704)},
      {"resolution 3", [](DeviceBlocks& d) { PutI32(d.encode, TC2Encode::kResolution, 3); },
       I32(kVideo, 16, 704)},
      {"resolution 4 keeps the width",
       [](DeviceBlocks& d) { PutI32(d.encode, TC2Encode::kResolution, 4); },
       I32(kVideo, 16, -286331154)},
      {"resolution 4 keeps the height",
       [](DeviceBlocks& d) { PutI32(d.encode, TC2Encode::kResolution, 4); },
       I32(kVideo, 20, -286331154)},
      {"4000 kbit/s", [](DeviceBlocks& d) { PutI32(d.encode, TC2Encode::kBitRate, 4000); },
       I32(kVideo, 44, 4194304)},
      {"empty title not shown", [](DeviceBlocks& d) { PutText(d.osd, TC2Osd::kTitle, 32, ""); },
       U8(kVideo, 98, 0)},
      {"time shown 0", [](DeviceBlocks& d) { PutI32(d.osd, TC2Osd::kTimeShown, 0); },
       U8(kVideo, 106, 0)},
      {"time shown -1", [](DeviceBlocks& d) { PutI32(d.osd, TC2Osd::kTimeShown, -1); },
       U8(kVideo, 106, 0)},
      {"rate shown 2", [](DeviceBlocks& d) { PutI32(d.osd, TC2Osd::kRateShown, 2); },
       U8(kVideo, 122, 0)},
      {"mask on 1", [](DeviceBlocks& d) { PutI32(d.mask, TC2Mask::kOn, 1); }, I32(kHide, 4, 1)},
      {"mask on 5", [](DeviceBlocks& d) { PutI32(d.mask, TC2Mask::kOn, 5); }, I32(kHide, 4, 5)},
      {"mask off", [](DeviceBlocks& d) { PutI32(d.mask, TC2Mask::kOn, 0); }, I32(kHide, 4, 0)},
      {"odd top rounds down", [](DeviceBlocks& d) { PutU16(d.mask, TC2Mask::kTop, 41); },
       I32(kHide, 16, 20)},
      {"odd bottom rounds down", [](DeviceBlocks& d) { PutU16(d.mask, TC2Mask::kHeight, 61); },
       I32(kHide, 24, 50)},
      {"no alarm output", [](DeviceBlocks& d) { d.alarmIn[TC2AlarmIn::kOutput] = 0; },
       U8(kAlm, 17, 0)},
      {"preset off", [](DeviceBlocks& d) { d.alarmIn[TC2AlarmIn::kPresetOn] = 0; },
       U8(kAlm, 19, 0)},
      {"motion alarm without output",
       [](DeviceBlocks& d) { d.motion[TC2Motion::kAlarmOutput] = 0; }, U8(kAlm, 25, 0)},
      {"input on: low byte",
       [](DeviceBlocks& d) { PutI32(d.alarmIn, TC2AlarmIn::kInputOn, 0x102); }, U8(kDiDo, 4, 2)},
      {"full-width device name",
       [](DeviceBlocks& d) { PutText(d.net, TC2Net::kName, 24, "abcdefghijklmnopqrstuvwx"); },
       Txt(kInfo, 60, 20, "abcdefghijklmnopqrst")},
      {"full-width IP address",
       [](DeviceBlocks& d) { PutText(d.net, TC2Net::kIp, 16, "1234567890123456"); },
       Txt(kNet, 16, 20, "1234567890123456")},
  };
  // Each case starts from a fresh fixture and a fresh 0xEE image, so one case's change never
  // carries into the next. The correction result is not checked here.
  for (const Case& c : cases) {
    DeviceBlocks d = PlausibleDevice();
    c.change(d);
    std::vector<uint8_t> image = FilledImage();
    BlocksToRecords(d, image);
    const RecordField& f = c.expect;
    EXPECT_EQ(ReadField(Rec(image, f.record), f.offset, f.kind, f.width), f.expected) << c.what;
  }
}

// With rate control 1, the record's bit-rate field holds a level instead of a rate. Device
// qualities 31, 14, 9, 6, 5 and 4 give levels 0 to 5, and the other values tried, 7, 0 and -1, all
// give 4.
TEST(BlocksToRecords, QualityLevels) {
  const std::pair<int32_t, int> cases[] = {{31, 0}, {14, 1}, {9, 2}, {6, 3}, {5, 4},
                                           {4, 5},  {7, 4},  {0, 4}, {-1, 4}};
  for (const auto& [device, level] : cases) {
    DeviceBlocks d = PlausibleDevice();
    PutI32(d.encode, TC2Encode::kRateControl, 1);
    PutI32(d.encode, TC2Encode::kQuality, device);
    std::vector<uint8_t> image = FilledImage();
    BlocksToRecords(d, image);
    const auto video = Rec(image, kVideo);
    EXPECT_EQ(LoadLE<int32_t>(video, rec::VideoCfg::kRateControl), 1);
    EXPECT_EQ(LoadLE<int32_t>(video, rec::VideoCfg::kBitRate), level) << "device " << device;
  }
}

TEST(BlocksToRecords, UsersStopAtTwentyEntries) {
  DeviceBlocks d = PlausibleDevice();
  for (std::size_t k = 0; k < 10; ++k) {
    // System users and guests lie 40 bytes apart, a 20-byte name followed by a 20-byte password,
    // so this fills ten of each.
    PutText(d.users, TC2Users::kSystemUsers + 40 * k, 20, "s" + std::to_string(k));
    PutText(d.users, TC2Users::kGuests + 40 * k, 20, "g" + std::to_string(k));
  }
  std::vector<uint8_t> image = FilledImage();
  BlocksToRecords(d, image);
  const auto users = Rec(image, kUsers);
  // One administrator, ten system users and ten guests make 21, and the count stops at 20, so g9
  // is left out.
  ASSERT_EQ(LoadLE<int32_t>(users, 0), 20);
  for (int i = 0; i < 20; ++i) {
    // Entry i starts at 4 + 52 × i, and its name begins 8 bytes in, after the two group words.
    const std::size_t e = 4 + 52 * static_cast<std::size_t>(i);
    const std::string name(GetText(users, e + 8, 20));
    const int group = LoadLE<int32_t>(users, e);
    if (i == 0) {
      EXPECT_EQ(name, "admin");
      EXPECT_EQ(group, 3);
    } else if (i <= 10) {
      EXPECT_EQ(name, "s" + std::to_string(i - 1));
      EXPECT_EQ(group, 2);
    } else {
      EXPECT_EQ(name, "g" + std::to_string(i - 11));
      EXPECT_EQ(group, 1);
    }
    EXPECT_EQ(LoadLE<int32_t>(users, e + 4), group);
  }
  // Offset 1044 is 4 + 52 × 20, the first byte after entry 19.
  EXPECT_EQ(users[1044], 0);  // the record's tail is cleared, nothing written past entry 19
}

// Schedules on any other day code than 9 are replaced by the whole day in the blocks,
// and the replacement is reported.
TEST(BlocksToRecords, SchedulesCorrected) {
  struct Case {
    uint8_t alarmDayCode, motionDayCode;
    bool corrected;
  };
  const std::size_t motion0 = TC2Motion::kSchedules;
  // The first case changes nothing. The others give a bad code to the alarm schedule, the motion
  // schedule or both, and any one of these makes the call report a correction.
  for (const Case c : {Case{9, 9, false}, Case{3, 9, true}, Case{9, 0, true}, Case{11, 12, true}}) {
    DeviceBlocks d = PlausibleDevice();
    // The entries get 8:30 to 17:45, so a replaced schedule differs from the original in its times
    // as well as in its code.
    const uint8_t odd[] = {8, 30, 17, 45};
    std::copy(std::begin(odd), std::end(odd), d.alarmIn.begin() + TC2AlarmIn::kSchedule);
    std::copy(std::begin(odd), std::end(odd), d.motion.begin() + motion0);
    d.alarmIn[TC2AlarmIn::kDayCode] = c.alarmDayCode;
    // The motion schedule's day code is its fifth byte, as in the fixture, whose entries lie 8
    // bytes apart.
    d.motion[motion0 + 4] = c.motionDayCode;
    const DeviceBlocks before = d;
    std::vector<uint8_t> image = FilledImage();
    EXPECT_EQ(BlocksToRecords(d, image), c.corrected) << int(c.alarmDayCode);
    const std::vector<uint8_t> wholeDay = {0, 0, 23, 59, 9};
    auto schedule = [](auto& block, std::size_t at) {
      return std::vector<uint8_t>(block.begin() + at, block.begin() + at + 5);
    };
    EXPECT_EQ(schedule(d.alarmIn, TC2AlarmIn::kSchedule),
              c.alarmDayCode == 9 ? schedule(before.alarmIn, TC2AlarmIn::kSchedule) : wholeDay);
    EXPECT_EQ(schedule(d.motion, motion0),
              c.motionDayCode == 9 ? schedule(before.motion, motion0) : wholeDay);
    // Nothing else of the blocks changes, the motion area's word of entry 0 included.
    std::copy_n(before.alarmIn.begin() + TC2AlarmIn::kSchedule, 5,
                d.alarmIn.begin() + TC2AlarmIn::kSchedule);
    // Putting back the five bytes of both schedules lets the single comparison below catch any
    // other byte the call changed.
    std::copy_n(before.motion.begin() + motion0, 5, d.motion.begin() + motion0);
    EXPECT_EQ(d, before);
  }
}

// CorrectEncode lowers the value at kLimited to 25 when it is above 25 and leaves 25, 0 and
// negative values as they are. It returns whether it changed the value.
TEST(CorrectEncode, LimitsOffset24To25) {
  const std::pair<int32_t, int32_t> cases[] = {{30, 25}, {26, 25}, {25, 25}, {0, 0}, {-7, -7}};
  for (const auto& [reported, kept] : cases) {
    DeviceBlocks d = PlausibleDevice();
    PutI32(d.encode, TC2Encode::kLimited, reported);
    EXPECT_EQ(CorrectEncode(d), reported != kept) << reported;
    EXPECT_EQ(LoadLE<int32_t>(d.encode, TC2Encode::kLimited), kept);
  }
}

// Motion detection that is on with a zero right or bottom edge is switched off in both the blocks
// and the image. Detection that is off, or that has a full area, is left unchanged in both.
TEST(CorrectMotionArea, DetectionWithoutAreaIsSwitchedOff) {
  struct Case {
    const char* what;
    uint8_t on;
    uint16_t right, bottom;
    bool corrected;
  };
  const Case cases[] = {
      {"bottom 0", 1, 128, 0, true},
      {"right 0", 1, 0, 64, true},
      {"both 0", 1, 0, 0, true},
      {"area set", 1, 128, 64, false},
      {"off with bottom 0", 0, 128, 0, false},
  };
  for (const Case& c : cases) {
    DeviceBlocks d = PlausibleDevice();
    d.motion[TC2Motion::kOn] = c.on;
    PutU16(d.motion, TC2Motion::kRight, c.right);
    PutU16(d.motion, TC2Motion::kBottom, c.bottom);
    std::vector<uint8_t> image = FilledImage();
    // The image is converted first so that it holds the uncorrected area, which the correction
    // must then clear.
    BlocksToRecords(d, image);
    const DeviceBlocks before = d;
    const std::vector<uint8_t> imageBefore = image;
    EXPECT_EQ(CorrectMotionArea(d, image), c.corrected) << c.what;
    if (!c.corrected) {
      EXPECT_EQ(d, before) << c.what;
      EXPECT_EQ(image, imageBefore) << c.what;
      continue;
    }
    EXPECT_EQ(d.motion[TC2Motion::kOn], 0);
    const auto cells = std::span(d.motion).subspan(TC2Motion::kCells, TC2Motion::kCellCount);
    EXPECT_TRUE(std::all_of(cells.begin(), cells.end(), [](uint8_t b) { return b == 0; }));
    for (const std::size_t at :
         {TC2Motion::kLeft, TC2Motion::kTop, TC2Motion::kRight, TC2Motion::kBottom})
      EXPECT_EQ(LoadLE<uint16_t>(d.motion, at), 0) << c.what << " " << at;
    const auto md = Rec(image, kMd);
    // Offsets 12 to 24 of MDCfg hold area 0's left, top, right and bottom.
    for (const std::size_t at : {12, 16, 20, 24}) EXPECT_EQ(LoadLE<int32_t>(md, at), 0);
    // The record says off as well, so the next write keeps detection off.
    EXPECT_EQ(LoadLE<int32_t>(md, 4), 0) << c.what;
    EXPECT_EQ(md[8], 0) << c.what;
    DeviceBlocks written = d;
    // Writing the corrected records back into a copy of the blocks must not turn detection on
    // again.
    RecordsToBlocks(image, written);
    EXPECT_EQ(written.motion[TC2Motion::kOn], 0) << c.what;
    // Only those change: the schedules and the sensitivity stay.
    EXPECT_EQ(d.motion[TC2Motion::kSensitivity], before.motion[TC2Motion::kSensitivity]);
    // The first schedule entry keeps the fixture's day code 9.
    EXPECT_EQ(d.motion[TC2Motion::kSchedules + 4], 9);
  }
}

// An image one byte shorter than kCfgImageSize makes each of the three calls do nothing. Even the
// bad day code 1 is not corrected, no user is reported as left out, and the image stays 0xEE.
TEST(BlocksToRecords, ShortImageIsLeftAlone) {
  DeviceBlocks d = PlausibleDevice();
  d.alarmIn[TC2AlarmIn::kDayCode] = 1;
  const DeviceBlocks before = d;
  std::vector<uint8_t> image(kCfgImageSize - 1, 0xEE);
  EXPECT_FALSE(BlocksToRecords(d, image));
  EXPECT_FALSE(CorrectMotionArea(d, image));
  EXPECT_EQ(RecordsToBlocks(image, d).usersLeftOut, 0);
  EXPECT_EQ(d, before);
  EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0xEE; }));
}

}  // namespace
}  // namespace kw::famb::test
