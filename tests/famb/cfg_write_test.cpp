// Records to blocks: every converted record field, the cell grid, the MAC text, the
// users by group, the image changes of a write, and what a write must leave alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "famb/cfg_fixture.h"

namespace kw::famb::test {
namespace {

using rec::RecordId;

// A device's blocks read into an image, as the session holds them after connecting.
struct Session {
  // The test starts from the fixture's plausible device. The constructor converts its blocks into
  // the image, so every case begins with records and blocks that agree.
  DeviceBlocks blocks = PlausibleDevice();
  std::vector<uint8_t> image = FilledImage();
  Session() { BlocksToRecords(blocks, image); }
  // This returns the record's bytes as a view into the image, so writes through s[id] change the
  // image that RecordsToBlocks reads.
  std::span<uint8_t> operator[](RecordId id) { return Rec(image, id); }
};

// One expected block field. For numeric kinds only number counts; for kText, text and width count.
struct BlockField {
  BlockId block;
  std::size_t offset;
  Kind kind;
  int64_t number = 0;
  std::string text = {};
  std::size_t width = 0;
};

// The width stays 0, which is fine because ReadField needs a width only for text.
BlockField Num(BlockId b, std::size_t off, Kind k, int64_t v) {
  return {b, off, k, v};
}
BlockField Txt(BlockId b, std::size_t off, std::size_t width, std::string v) {
  return {b, off, Kind::kText, 0, std::move(v), width};
}

// These are short aliases so that the case table below fits one case per line.
constexpr auto kI32 = Kind::kI32;
constexpr auto kU16 = Kind::kU16;
constexpr auto kI16 = Kind::kI16;
constexpr auto kU8 = Kind::kU8;

// Each case changes one record field, or poke a block byte, in a fresh Session, then writes and
// reads one block field back. Some worked mappings: port 70000 keeps its low 16 bits, 70000 -
// 65536 = 4464. Bit rate 2047 becomes 1, because it is truncated after dividing by 1024. Time Y -1
// reads back as 65535 in a u16. Sensitivity 4 becomes 100 - 4*100/160 = 97.5, which rounds half to
// even as 98.
TEST(RecordsToBlocks, RecordFieldsToBlockFields) {
  using Change = std::function<void(Session&)>;
  // The returned Change writes v as a 32-bit, 16-bit or single-byte value. Any other kind writes
  // nothing, so the table uses only these three.
  auto set = [](RecordId r, std::size_t off, Kind k, int64_t v) -> Change {
    return [=](Session& s) {
      if (k == kI32) PutI32(s[r], off, static_cast<int32_t>(v));
      if (k == kI16) StoreLE<int16_t>(s[r], off, static_cast<int16_t>(v));
      if (k == kU8) s[r][off] = static_cast<uint8_t>(v);
    };
  };
  // Text goes in through PutText with the record field's own width. The block width in the
  // expectation then shows whether the text is cut, as in the IP and title cases.
  auto text = [](RecordId r, std::size_t off, std::size_t width, std::string v) -> Change {
    return [=](Session& s) { PutText(s[r], off, width, v); };
  };
  struct Case {
    const char* what;
    Change change;
    BlockField expect;
  };
  // Some cases change blocks instead of records: "byte 2", "alarm output" and the schedule cases.
  // They check that the write overwrites such block bytes rather than keeping them.
  const Case cases[] = {
      {"device name", text(RecordId::DevInfo, 60, 20, "Yard"), Txt(BlockId::Net, 0, 24, "Yard")},
      {"data port, low 16 bits", set(kNet, 0, kI32, 70000), Num(BlockId::Net, 104, kU16, 4464)},
      {"web port", set(kNet, 8, kI32, 81), Num(BlockId::Net, 108, kU16, 81)},
      {"IP", text(kNet, 16, 20, "10.0.0.2"), Txt(BlockId::Net, 24, 16, "10.0.0.2")},
      {"IP cut to the block's width", text(kNet, 16, 20, "12345678901234567890"),
       Txt(BlockId::Net, 24, 16, "1234567890123456")},
      {"mask", text(kNet, 56, 20, "255.0.0.0"), Txt(BlockId::Net, 40, 16, "255.0.0.0")},
      {"gateway", text(kNet, 76, 20, "10.0.0.1"), Txt(BlockId::Net, 56, 16, "10.0.0.1")},
      {"DNS", text(kNet, 96, 20, "1.1.1.1"), Txt(BlockId::Net, 72, 16, "1.1.1.1")},
      {"MAC", text(kNet, 36, 20, "0a:0B:0c:0D:0e:FF"), Num(BlockId::Net, 117, kU8, 0xFF)},
      {"PAL", set(kVideo, 12, kI32, 1), Num(BlockId::Net, 110, kU8, 1)},
      {"NTSC", set(kVideo, 12, kI32, 0), Num(BlockId::Net, 110, kU8, 2)},
      {"other TV system keeps the standard", set(kVideo, 12, kI32, 5),
       Num(BlockId::Net, 110, kU8, 2)},
      {"PPPoE flag", set(kNet, 272, kI32, 0), Num(BlockId::Pppoe, 0, kI32, 0)},
      {"PPPoE account", text(kNet, 276, 40, "acct"), Txt(BlockId::Pppoe, 4, 64, "acct")},
      {"PPPoE password", text(kNet, 316, 40, "pw"), Txt(BlockId::Pppoe, 68, 64, "pw")},
      {"width 704", set(kVideo, 16, kI32, 704), Num(BlockId::Encode, 20, kI32, 3)},
      {"width 720", set(kVideo, 16, kI32, 720), Num(BlockId::Encode, 20, kI32, 3)},
      {"bit rate 4194304", set(kVideo, 44, kI32, 4194304), Num(BlockId::Encode, 44, kI32, 4000)},
      {"bit rate 4194303", set(kVideo, 44, kI32, 4194303), Num(BlockId::Encode, 44, kI32, 4095)},
      {"bit rate 2047", set(kVideo, 44, kI32, 2047), Num(BlockId::Encode, 44, kI32, 1)},
      {"bit rate leaves the quality", set(kVideo, 44, kI32, 2048),
       Num(BlockId::Encode, 40, kI32, 9)},
      {"offset 24", set(kVideo, 36, kI32, 12), Num(BlockId::Encode, 24, kI32, 12)},
      {"frame rate", set(kVideo, 32, kI32, 15), Num(BlockId::Encode, 28, kI32, 15)},
      {"samples per second", set(kAudio, 16, kI32, 16000), Num(BlockId::Encode, 48, kI32, 16000)},
      {"bits per sample", set(kAudio, 28, kI32, 8), Num(BlockId::Encode, 52, kI32, 8)},
      {"time shown", set(kVideo, 106, kU8, 0), Num(BlockId::Osd, 0, kI32, 0)},
      {"time X", set(kVideo, 108, kI16, 99), Num(BlockId::Osd, 4, kU16, 99)},
      {"time Y", set(kVideo, 110, kI16, -1), Num(BlockId::Osd, 6, kU16, 65535)},
      {"title", text(kVideo, 56, 40, "Dock"), Txt(BlockId::Osd, 8, 32, "Dock")},
      {"title cut to 32", text(kVideo, 56, 40, std::string(40, 'x')),
       Txt(BlockId::Osd, 8, 32, std::string(32, 'x'))},
      {"hidden title is empty", set(kVideo, 98, kU8, 0), Txt(BlockId::Osd, 8, 32, "")},
      {"title X", set(kVideo, 100, kI16, 7), Num(BlockId::Osd, 40, kU16, 7)},
      {"title Y", set(kVideo, 102, kI16, 8), Num(BlockId::Osd, 42, kU16, 8)},
      {"rate shown", set(kVideo, 122, kU8, 0), Num(BlockId::Osd, 152, kI32, 0)},
      {"rate X", set(kVideo, 124, kI16, 300), Num(BlockId::Osd, 156, kU16, 300)},
      {"rate Y", set(kVideo, 126, kI16, 200), Num(BlockId::Osd, 158, kU16, 200)},
      {"brightness", set(kVideo, 28, kU8, 1), Num(BlockId::Color, 0, kU8, 1)},
      {"contrast", set(kVideo, 29, kU8, 2), Num(BlockId::Color, 1, kU8, 2)},
      {"hue", set(kVideo, 30, kU8, 3), Num(BlockId::Color, 3, kU8, 3)},
      {"saturation", set(kVideo, 31, kU8, 4), Num(BlockId::Color, 2, kU8, 4)},
      {"audio input", set(kAudio, 40, kI32, 0), Num(BlockId::AudioIn, 0, kI32, 0)},
      {"motion off", set(kMd, 4, kI32, 0), Num(BlockId::Motion, 0, kU8, 0)},
      {"motion on: low byte", set(kMd, 4, kI32, 0x201), Num(BlockId::Motion, 0, kU8, 1)},
      {"sensitivity 80", set(kMd, 10, kU8, 80), Num(BlockId::Motion, 1, kU8, 50)},
      {"sensitivity 0", set(kMd, 10, kU8, 0), Num(BlockId::Motion, 1, kU8, 100)},
      {"sensitivity 160", set(kMd, 10, kU8, 160), Num(BlockId::Motion, 1, kU8, 0)},
      {"sensitivity 4: 97.5 to even", set(kMd, 10, kU8, 4), Num(BlockId::Motion, 1, kU8, 98)},
      {"sensitivity 12: 92.5 to even", set(kMd, 10, kU8, 12), Num(BlockId::Motion, 1, kU8, 92)},
      {"byte 2", [](Session& s) { s.blocks.motion[2] = 7; }, Num(BlockId::Motion, 2, kU8, 0)},
      {"alarm output", [](Session& s) { s.blocks.motion[4] = 0; },
       Num(BlockId::Motion, 4, kU8, 1)},
      {"area left", set(kMd, 12, kI32, 70000), Num(BlockId::Motion, 414, kU16, 4464)},
      {"area top", set(kMd, 16, kI32, 3), Num(BlockId::Motion, 422, kU16, 3)},
      {"area right", set(kMd, 20, kI32, 700), Num(BlockId::Motion, 430, kU16, 700)},
      {"area bottom", set(kMd, 24, kI32, 280), Num(BlockId::Motion, 438, kU16, 280)},
      {"mask left", set(kHide, 12, kI32, 8), Num(BlockId::Mask, 4, kU16, 8)},
      {"mask top doubled", set(kHide, 16, kI32, 25), Num(BlockId::Mask, 6, kU16, 50)},
      {"mask width", set(kHide, 20, kI32, 100), Num(BlockId::Mask, 8, kU16, 84)},
      {"mask height doubled", set(kHide, 24, kI32, 45), Num(BlockId::Mask, 10, kU16, 50)},
      {"mask off", set(kHide, 4, kI32, 0), Num(BlockId::Mask, 0, kI32, 0)},
      {"mask on is -1", set(kHide, 4, kI32, 1), Num(BlockId::Mask, 0, kI32, -1)},
      {"mask 3 as it is", set(kHide, 4, kI32, 3), Num(BlockId::Mask, 0, kI32, 3)},
      {"PTZ address", set(kRs, 20, kU8, 9), Num(BlockId::Serial, 12, kU8, 9)},
      {"baud", set(kRs, 4, kI32, 2400), Num(BlockId::Serial, 0, kI32, 2400)},
      {"data bits", set(kRs, 8, kI32, 7), Num(BlockId::Serial, 8, kU8, 7)},
      {"parity", set(kRs, 12, kI32, 1), Num(BlockId::Serial, 10, kU8, 1)},
      {"stop bits", set(kRs, 16, kI32, 2), Num(BlockId::Serial, 9, kU8, 2)},
      {"input on", set(RecordId::DiDoCfg, 4, kU8, 0), Num(BlockId::AlarmIn, 0, kI32, 0)},
      {"output channel", set(kAlm, 18, kU8, 3), Num(BlockId::AlarmIn, 20, kU8, 3)},
      {"output flag off: no output",
       [](Session& s) {
         // The flag at byte 17 is off while channel 3 is set. The block must then get 0, so the
         // channel alone does not choose an output.
         s[kAlm][17] = 0;
         s[kAlm][18] = 3;
       },
       Num(BlockId::AlarmIn, 20, kU8, 0)},
      {"preset", set(kAlm, 19, kU8, 12), Num(BlockId::AlarmIn, 44, kU8, 12)},
      {"preset on", set(kAlm, 19, kU8, 12), Num(BlockId::AlarmIn, 28, kU8, 1)},
      {"no preset", set(kAlm, 19, kU8, 0), Num(BlockId::AlarmIn, 28, kU8, 0)},
      {"no preset number", set(kAlm, 19, kU8, 0), Num(BlockId::AlarmIn, 44, kU8, 0)},
      {"alarm schedule", [](Session& s) { s.blocks.alarmIn[64] = 2; },
       Num(BlockId::AlarmIn, 64, kU8, 9)},
      {"alarm schedule end", [](Session& s) { s.blocks.alarmIn[64] = 2, s.blocks.alarmIn[62] = 5; },
       Num(BlockId::AlarmIn, 62, kU8, 23)},
  };
  // A new Session per case keeps one case's change from leaking into the next.
  for (const Case& c : cases) {
    Session s;
    c.change(s);
    RecordsToBlocks(s.image, s.blocks);
    const BlockField& f = c.expect;
    // FieldValue compares kind, number and text together. A text field is read with the case's
    // width, so bytes past the cut must not show.
    const FieldValue expected{f.kind, f.number, f.text};
    EXPECT_EQ(ReadField(s.blocks.Block(f.block), f.offset, f.kind, f.width), expected) << c.what;
  }
}

// With rate control 1 at VideoCfg offset 40, offset 44 holds a quality level rather than a bit
// rate. Levels 0..5 map through the table, and 6 and -1 both give 4. The encode block's bit rate
// keeps its earlier value.
TEST(RecordsToBlocks, QualityLevels) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 31}, {1, 14}, {2, 9}, {3, 6},
                                               {4, 5},  {5, 4},  {6, 4}, {-1, 4}};
  for (const auto& [level, device] : cases) {
    Session s;
    PutI32(s[RecordId::VideoCfg], 40, 1);
    PutI32(s[RecordId::VideoCfg], 44, level);
    RecordsToBlocks(s.image, s.blocks);
    EXPECT_EQ(LoadLE<int32_t>(s.blocks.encode, TC2Encode::kRateControl), 1);
    EXPECT_EQ(LoadLE<int32_t>(s.blocks.encode, TC2Encode::kQuality), device) << level;
    EXPECT_EQ(LoadLE<int32_t>(s.blocks.encode, TC2Encode::kBitRate), 512);  // left alone
  }
}

// A device's own blocks come back as they were: every converted field inverts.
TEST(RecordsToBlocks, ReadThenWriteGivesTheDevicesBlocks) {
  // The first write must rebuild the plausible device exactly from the records it produced. The
  // second write, after the image is copied, checks that writing is repeatable and does not change
  // the image.
  Session s;
  RecordsToBlocks(s.image, s.blocks);
  EXPECT_EQ(s.blocks, PlausibleDevice());
  const std::vector<uint8_t> image = s.image;
  RecordsToBlocks(s.image, s.blocks);
  EXPECT_EQ(s.blocks, PlausibleDevice());
  EXPECT_EQ(s.image, image);
}

// Every carried range keeps its bytes, whatever they are: blocks full of a pattern, read,
// then written.
TEST(RecordsToBlocks, CarriedRangesUnchanged) {
  // Three fill patterns, including all zeros and all ones, make sure no carried byte passes only
  // because it matched a default.
  for (const uint8_t seed : {0x00, 0x5A, 0xFF}) {
    DeviceBlocks d;
    for (const BlockInfo& b : kBlockTable) {
      // Each byte depends on the seed, its index and the block id, so neighbouring bytes and
      // different blocks rarely share a value.
      auto bytes = d.Block(b.id);
      for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(seed + 37 * i + 11 * static_cast<std::size_t>(b.id));
    }
    std::vector<uint8_t> image = FilledImage();
    CorrectEncode(d);
    BlocksToRecords(d, image);
    CorrectMotionArea(d, image);
    // The comparison is against the blocks as they stand after the read steps, not against the raw
    // pattern.
    const DeviceBlocks read = d;
    RecordsToBlocks(image, d);
    std::size_t checked = 0;
    for (const BlockInfo& b : kBlockTable) {
      const auto after = d.Block(b.id);
      const auto before = read.Block(b.id);
      // ForEachCarried reports each carried range as an offset and a length. Every byte in it must
      // be unchanged, and the lengths are summed.
      ForEachCarried(*b.layout, 0, [&](std::size_t off, std::size_t len) {
        for (std::size_t i = off; i < off + len; ++i)
          ASSERT_EQ(after[i], before[i]) << b.name << " byte " << i;
        checked += len;
      });
    }
    // The total is 1367 bytes. A layout that drops a carried range fails here even when every
    // reported byte matched.
    EXPECT_EQ(checked, 16 + 2 + 1 + 108 + 50 + 20 + 4 + 64 + 108 + 12 + 1 + 7 + 7 + 4 + 1 + 3 + 15 +
                           7 + 15 + 15 + 835 + 72);
    // The read-only version texts and the motion schedules' times of entries 1..6 too.
    EXPECT_TRUE(std::equal(d.net.begin() + 226, d.net.end(), read.net.begin() + 226));
    for (std::size_t e = 1; e < 7; ++e) {
      // Schedule entries are 8 bytes apart. For entries 1..6, the first four bytes must survive
      // the write.
      const std::size_t at = TC2Motion::kSchedules + 8 * e;
      EXPECT_TRUE(
          std::equal(d.motion.begin() + at, d.motion.begin() + at + 4, read.motion.begin() + at));
      // Only entries 4..6 also keep the 16-bit value at bytes 6..7 of the entry.
      if (e >= 4) {
        EXPECT_EQ(LoadLE<uint16_t>(d.motion, at + 6), LoadLE<uint16_t>(read.motion, at + 6));
      }
    }
  }
}

// The write also changes the image. A hide flag of 1 becomes -1, RS485 byte 21 goes from 3 to 1
// and byte 22 from 10 to 50, while byte 25 keeps 4.
TEST(RecordsToBlocks, ImageGetsWhatTheDeviceWillHold) {
  Session s;
  PutI32(s[RecordId::HideAreaCfg], 4, 1);
  s[RecordId::RS485Cfg][21] = 3;
  s[RecordId::RS485Cfg][22] = 10;
  s[RecordId::RS485Cfg][25] = 4;  // entry 1 stays
  RecordsToBlocks(s.image, s.blocks);
  EXPECT_EQ(LoadLE<int32_t>(s[RecordId::HideAreaCfg], 4), -1);
  EXPECT_EQ(s[RecordId::RS485Cfg][21], 1);
  EXPECT_EQ(s[RecordId::RS485Cfg][22], 50);
  EXPECT_EQ(s[RecordId::RS485Cfg][25], 4);
  // A flag other than 1 stays as it is in the image.
  PutI32(s[RecordId::HideAreaCfg], 4, 0);
  RecordsToBlocks(s.image, s.blocks);
  EXPECT_EQ(LoadLE<int32_t>(s[RecordId::HideAreaCfg], 4), 0);
}

// Every schedule entry is first set to 1,2,3,4,5. After the write, the entry at 408 spans the
// whole day, 0:00 to 23:59. Entries 1..6 keep their four time bytes, and every entry's fifth byte
// becomes 9.
TEST(RecordsToBlocks, MotionScheduleIsTheWholeDay) {
  Session s;
  for (std::size_t e = 0; e < 7; ++e) {
    const std::size_t at = TC2Motion::kSchedules + 8 * e;
    const uint8_t times[] = {1, 2, 3, 4, 5};
    std::copy(std::begin(times), std::end(times), s.blocks.motion.begin() + at);
  }
  RecordsToBlocks(s.image, s.blocks);
  const auto& m = s.blocks.motion;
  EXPECT_EQ(std::vector<uint8_t>(m.begin() + 408, m.begin() + 413),
            (std::vector<uint8_t>{0, 0, 23, 59, 9}));
  for (std::size_t e = 1; e < 7; ++e) {
    const std::size_t at = TC2Motion::kSchedules + 8 * e;
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + at, m.begin() + at + 5),
              (std::vector<uint8_t>{1, 2, 3, 4, 9}))
        << e;
  }
}

// The watched cells of MDCfg area 0: rows round(top / 16) .. trunc(bottom / 16), columns
// round(left / 32) .. trunc(right / 32), halves to even, cells outside the grid left out.
TEST(RecordsToBlocks, MotionCells) {
  // For "halves to even up", columns go from 48/32 = 1.5, rounded to 2, up to trunc(63/32) = 1.
  // Since 1 is less than 2, no cell is set. For "down", 80/32 = 2.5 rounds to 2 and trunc(95/32) =
  // 2, so exactly cell (2,2) is set.
  struct Case {
    const char* what;
    int32_t on, left, top, right, bottom;
    int row0, row1, col0, col1;  // the cells set; row1 < row0: none
  };
  // The "huge" case uses INT32_MIN and INT32_MAX. It checks that the bounds are clamped to the
  // grid without overflowing, giving the same cells as "whole grid". The "off" case and an
  // on-value of 2 set no cell at all.
  const Case cases[] = {
      {"64,32,128,64", 1, 64, 32, 128, 64, 2, 4, 2, 4},
      {"halves to even down", 1, 80, 40, 95, 47, 2, 2, 2, 2},
      {"halves to even up", 1, 48, 24, 63, 47, 2, 2, 2, 1},
      {"whole grid", 1, 0, 0, 704, 288, 0, 17, 0, 21},
      {"past the grid", 1, 600, 250, 5000, 4000, 16, 17, 19, 21},
      {"before the grid", 1, -100, -40, 31, 15, 0, 0, 0, 0},
      {"wholly outside", 1, 800, 300, 900, 400, 1, 0, 1, 0},
      {"huge", 1, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 17, 0, 21},
      {"off", 0, 64, 32, 128, 64, 1, 0, 1, 0},
      {"on 2 sets none", 2, 64, 32, 128, 64, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    Session s;
    const auto md = s[RecordId::MDCfg];
    PutI32(md, 4, c.on);
    PutI32(md, 12, c.left);
    PutI32(md, 16, c.top);
    PutI32(md, 20, c.right);
    PutI32(md, 24, c.bottom);
    RecordsToBlocks(s.image, s.blocks);
    // Every cell of the grid is checked, not only those in the area, so stray cells outside it
    // fail too.
    for (int r = 0; r < TC2Motion::kRows; ++r)
      for (int col = 0; col < TC2Motion::kColumns; ++col) {
        const bool set = r >= c.row0 && r <= c.row1 && col >= c.col0 && col <= c.col1;
        ASSERT_EQ(s.blocks.motion[TC2Motion::kCells + r * TC2Motion::kColumns + col], set ? 1 : 0)
            << c.what << " row " << r << " column " << col;
      }
    // The schedule byte after the cells must still get its 9, whatever area was given.
    EXPECT_EQ(s.blocks.motion[TC2Motion::kSchedules + 4], 9) << c.what;  // past the cells
  }
}

// Each of the six bytes is read from a fixed position of its own, three characters apart. A bad
// byte becomes 0 without affecting the others. Missing text leaves trailing bytes 0, a one-digit
// field reads as 0, and a wrong separator zeroes every field after the first. Text past six fields
// is ignored.
TEST(ParseMac, ByPosition) {
  using Mac = std::array<uint8_t, 6>;
  const std::pair<std::string_view, Mac> cases[] = {
      {"00:1a:2B:03:04:05", {0x00, 0x1A, 0x2B, 0x03, 0x04, 0x05}},
      {"FF:ff:Aa:0f:F0:99", {0xFF, 0xFF, 0xAA, 0x0F, 0xF0, 0x99}},
      {"00-1a-2b-03-04-05", {0x00, 0, 0, 0, 0, 0}},
      {"zz:1a:2b:03:04:05", {0, 0x1A, 0x2B, 0x03, 0x04, 0x05}},
      {"00:1g:2b:03:04:05", {0, 0, 0x2B, 0x03, 0x04, 0x05}},
      {"00:1a:2b", {0, 0x1A, 0x2B, 0, 0, 0}},
      {"00:1a:2b:03:04:5", {0, 0x1A, 0x2B, 0x03, 0x04, 0}},
      {"001a2b030405", {0x00, 0, 0, 0, 0, 0}},
      {"0:1a:2b:03:04:05", {0, 0, 0, 0, 0, 0}},
      {"", {}},
      {"00:1a:2b:03:04:05:06:07", {0x00, 0x1A, 0x2B, 0x03, 0x04, 0x05}},
  };
  for (const auto& [text, mac] : cases) EXPECT_EQ(ParseMac(text), mac) << text;
}

// The MAC text lands as six bytes at net offsets 112..117, upper and lower case alike.
TEST(RecordsToBlocks, MacFromTheRecord) {
  Session s;
  PutText(s[RecordId::NetCfg], 36, 20, "de:AD:be:EF:00:7f");
  RecordsToBlocks(s.image, s.blocks);
  EXPECT_EQ(std::vector<uint8_t>(s.blocks.net.begin() + 112, s.blocks.net.begin() + 118),
            (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x7F}));
}

// UserCfg entries to build by hand: name, password, group.
struct User {
  std::string name, password;
  int32_t group;
};

// This clears the whole record, writes count at offset 0 and writes up to 20 entries of 52 bytes
// each, starting at offset 4. The group goes at both +0 and +4, the name at +8 and the password at
// +28. Count is written apart from the list, so tests can make the two disagree. The last entry
// ends at 4 + 52*20 = 1044.
void PutUsers(std::span<uint8_t> users, int32_t count, const std::vector<User>& list) {
  std::fill(users.begin(), users.end(), 0);
  PutI32(users, 0, count);
  for (std::size_t i = 0; i < list.size() && i < 20; ++i) {
    const std::size_t e = 4 + 52 * i;
    PutI32(users, e, list[i].group);
    PutI32(users, e + 4, list[i].group);
    PutText(users, e + 8, 20, list[i].name);
    PutText(users, e + 28, 20, list[i].password);
  }
}

// A slot is a byte offset into the users block. Its first 20 bytes hold the name, and the next 20
// hold the password.
std::string SlotName(const DeviceBlocks& d, std::size_t slot) {
  return std::string(GetText(d.users, slot, 20));
}

// Group 3 takes slot 0, group 2 fills 40-byte slots from 40, and group 1 fills slots from 440. The
// entry with an empty name is dropped without counting as left out, so op2 moves up to 80 and slot
// 120 stays empty. Read back, only 4 users remain, and the guest is entry 3 with group 1.
TEST(RecordsToBlocks, UsersGoToTheSlotsOfTheirGroup) {
  Session s;
  PutUsers(
      s[RecordId::UserCfg], 5,
      {{"admin", "a", 3}, {"op1", "p1", 2}, {"guest", "g", 1}, {"", "x", 2}, {"op2", "p2", 2}});
  EXPECT_EQ(RecordsToBlocks(s.image, s.blocks).usersLeftOut, 0);
  EXPECT_EQ(SlotName(s.blocks, 0), "admin");
  EXPECT_EQ(SlotName(s.blocks, 40), "op1");
  EXPECT_EQ(std::string(GetText(s.blocks.users, 60, 20)), "p1");
  EXPECT_EQ(SlotName(s.blocks, 80), "op2");
  EXPECT_EQ(SlotName(s.blocks, 120), "");
  EXPECT_EQ(SlotName(s.blocks, 440), "guest");
  EXPECT_EQ(std::string(GetText(s.blocks.users, 460, 20)), "g");
  // Read back, the guest is a guest again.
  std::vector<uint8_t> again = FilledImage();
  BlocksToRecords(s.blocks, again);
  const auto users = Rec(again, RecordId::UserCfg);
  EXPECT_EQ(LoadLE<int32_t>(users, 0), 4);
  EXPECT_EQ(GetText(users, 4 + 52 * 3 + 8, 20), "guest");
  EXPECT_EQ(LoadLE<int32_t>(users, 4 + 52 * 3), 1);
}

// Ten system slots and ten guest slots are named, and every name and password must return to the
// same slot after reading into records and writing back.
TEST(RecordsToBlocks, UsersAsReadGoBackToTheirSlots) {
  DeviceBlocks d = PlausibleDevice();
  for (std::size_t k = 0; k < 10; ++k) {
    PutText(d.users, 40 + 40 * k, 20, "s" + std::to_string(k));
    PutText(d.users, 60 + 40 * k, 20, "ps" + std::to_string(k));
    PutText(d.users, 440 + 40 * k, 20, "g" + std::to_string(k));
    PutText(d.users, 460 + 40 * k, 20, "pg" + std::to_string(k));
  }
  // This clears the last guest slot's name and password, all 40 bytes, so the filled slots fit the
  // record's 20 entries.
  PutText(d.users, 440 + 40 * 9, 40, "");  // nine guests: the record holds all of them
  const DeviceBlocks device = d;
  std::vector<uint8_t> image = FilledImage();
  BlocksToRecords(d, image);
  EXPECT_EQ(RecordsToBlocks(image, d).usersLeftOut, 0);
  EXPECT_EQ(d.users, device.users);
}

// Twelve operators compete for ten system slots, so op10 and op11 are left out, giving 2. The
// guest is still placed.
TEST(RecordsToBlocks, UsersWithoutAFreeSlotAreLeftOut) {
  Session s;
  std::vector<User> list = {{"admin", "a", 3}};
  for (int i = 0; i < 12; ++i) list.push_back({"op" + std::to_string(i), "p", 2});
  list.push_back({"guest", "g", 1});
  PutUsers(s[RecordId::UserCfg], 14, list);
  EXPECT_EQ(RecordsToBlocks(s.image, s.blocks).usersLeftOut, 2);
  EXPECT_EQ(SlotName(s.blocks, 40 + 40 * 9), "op9");
  EXPECT_EQ(SlotName(s.blocks, 440), "guest");
}

// Counts above 20 are treated as 20 entries, and the "zzzz" bytes just past the last entry must
// never become a user. With groups i%2+1, u0 still lands in slot 0. Odd entries 1..19 fill the ten
// system slots, and even entries 2..18 fill nine guest slots.
TEST(RecordsToBlocks, UserCountOutsideTheRecord) {
  for (const int32_t count : {21, 1000, INT32_MAX}) {
    Session s;
    std::vector<User> list;
    for (int i = 0; i < 20; ++i) list.push_back({"u" + std::to_string(i), "p", i % 2 + 1});
    PutUsers(s[RecordId::UserCfg], count, list);
    // The record's 4 bytes after the last entry, which a count above 20 would reach.
    PutText(s[RecordId::UserCfg], 1044, 4, "zzzz");
    const DeviceBlocks before = s.blocks;
    EXPECT_EQ(RecordsToBlocks(s.image, s.blocks).usersLeftOut, 0) << count;
    EXPECT_EQ(SlotName(s.blocks, 0), "u0");
    EXPECT_EQ(SlotName(s.blocks, 40 + 40 * 9), "u19");   // system users: odd entries
    EXPECT_EQ(SlotName(s.blocks, 440 + 40 * 8), "u18");  // guests: even entries from 2
    EXPECT_EQ(SlotName(s.blocks, 440 + 40 * 9), "");
    EXPECT_EQ(s.blocks.pppoe, before.pppoe);  // the block after TC2Users is not reached
  }
  // A negative count leaves the whole users block zeroed.
  Session s;
  PutUsers(s[RecordId::UserCfg], -3, {{"admin", "a", 3}});
  RecordsToBlocks(s.image, s.blocks);
  EXPECT_TRUE(
      std::all_of(s.blocks.users.begin(), s.blocks.users.end(), [](uint8_t b) { return b == 0; }));
}

// The device's sensitivity survives any number of configuration writes: read, write and
// read again give the device's value for every value 0..100.
TEST(Sensitivity, DeviceValueSurvivesReadAndWrite) {
  // Every byte value is tried for three rounds. The stored record value stays within 0..160, and
  // the device value settles at min(device, 100) from the first write on. For example, 50 is
  // stored as 160 - 50*1.6 = 80.
  for (int device = 0; device <= 255; ++device) {
    DeviceBlocks d = PlausibleDevice();
    d.motion[TC2Motion::kSensitivity] = static_cast<uint8_t>(device);
    std::vector<uint8_t> image = FilledImage();
    for (int round = 0; round < 3; ++round) {
      BlocksToRecords(d, image);
      const int stored = Rec(image, RecordId::MDCfg)[10];
      EXPECT_GE(stored, 0);
      EXPECT_LE(stored, 160);
      RecordsToBlocks(image, d);
      EXPECT_EQ(d.motion[TC2Motion::kSensitivity], std::min(device, 100)) << device;
    }
  }
  EXPECT_EQ(SensitivityFromDevice(50), 80);
  EXPECT_EQ(SensitivityFromDevice(0), 160);
  EXPECT_EQ(SensitivityFromDevice(100), 0);
  EXPECT_EQ(SensitivityFromDevice(255), 0);
  EXPECT_EQ(SensitivityFromDevice(-5), 160);
}

}  // namespace
}  // namespace kw::famb::test

namespace kw::famb::test {
namespace {

// Settings the records carry reach the device both ways, and values outside a field's
// range are held at its ends rather than wrapped.
TEST(RecordsToBlocks, AlarmLinkRecordingAndOutputFollowTheRecord) {
  // Link 0 starts at AlmCfg byte 12. Byte +3 is the record flag, +5 the output switch and +6 the
  // output channel.
  const std::size_t link0 = 12;  // AlmCfg link 0
  struct Case {
    uint8_t record, switchOutput, outputChannel;
    uint8_t wantRecord, wantOutput;
  };
  // The channel reaches the block only when the switch is 1. The record flag is passed through as
  // it is.
  const Case cases[] = {{0, 0, 3, 0, 0}, {1, 0, 3, 1, 0}, {0, 1, 3, 0, 3}, {1, 1, 2, 1, 2}};
  for (const Case& c : cases) {
    Session s;
    auto alm = s[rec::RecordId::AlmCfg];
    alm[link0 + 3] = c.record;
    alm[link0 + 5] = c.switchOutput;
    alm[link0 + 6] = c.outputChannel;
    RecordsToBlocks(s.image, s.blocks);
    EXPECT_EQ(s.blocks.alarmIn[TC2AlarmIn::kRecord], c.wantRecord);
    EXPECT_EQ(s.blocks.alarmIn[TC2AlarmIn::kOutput], c.wantOutput);
  }
}

// Stored values past either end of 0..160 are clamped first. So 255 gives the same device value as
// 160, which is 0, and -5 gives 100.
TEST(Sensitivity, StoredValuesBeyondTheScaleAreHeldAtItsEnds) {
  EXPECT_EQ(SensitivityToDevice(255), SensitivityToDevice(160));
  EXPECT_EQ(SensitivityToDevice(160), 0);
  EXPECT_EQ(SensitivityToDevice(-5), 100);
}

// 3000000 kbit/s times 1024 is 3,072,000,000 bit/s. That exceeds INT32_MAX (2147483647), so the
// record holds INT32_MAX instead of a wrapped value.
TEST(BlocksToRecords, BitRateTooLargeForTheRecordIsHeld) {
  DeviceBlocks d = PlausibleDevice();
  PutI32(d.encode, TC2Encode::kRateControl, 0);
  PutI32(d.encode, TC2Encode::kBitRate, 3000000);  // kbit/s: beyond 2^31 bit/s
  std::vector<uint8_t> image = FilledImage();
  BlocksToRecords(d, image);
  EXPECT_EQ(LoadLE<int32_t>(Rec(image, kVideo), 44), INT32_MAX);
}

}  // namespace
}  // namespace kw::famb::test
