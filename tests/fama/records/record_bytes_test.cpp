// Byte tables both ways for representative records: the bytes a device sends and the
// JSON they read as. Decoding checks ToJson; encoding writes the JSON over a record whose
// other bytes hold 0xEE and checks every byte, so reserved bytes must survive.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <vector>

#include "fama/records/records.h"

namespace kw::rec {
namespace {

using nlohmann::json;

struct Put {
  std::size_t offset;
  std::vector<uint8_t> bytes;
};

// A record of 0xEE (reserved filler) with the given bytes placed.
std::vector<uint8_t> Record(RecordId id, std::initializer_list<Put> puts) {
  std::vector<uint8_t> r(Info(id).size, 0xEE);
  for (const Put& p : puts)
    for (std::size_t i = 0; i < p.bytes.size(); ++i) r[p.offset + i] = p.bytes[i];
  return r;
}

// A text field's bytes: the text, then NUL padding to the width.
std::vector<uint8_t> Padded(std::string_view text, std::size_t width) {
  std::vector<uint8_t> b(width, 0);
  for (std::size_t i = 0; i < text.size(); ++i) b[i] = static_cast<uint8_t>(text[i]);
  return b;
}

void ExpectBothWays(RecordId id, const std::vector<uint8_t>& bytes, const json& fields) {
  // Decode: every named field reads as expected.
  const json decoded = ToJson(id, bytes);
  for (const auto& [key, value] : fields.items()) EXPECT_EQ(decoded.at(key), value) << key;
  // Encode: the same JSON over the filler gives exactly the bytes.
  std::vector<uint8_t> encoded(Info(id).size, 0xEE);
  std::string error;
  ASSERT_TRUE(FromJson(id, fields, encoded, &error)) << error;
  for (std::size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(encoded[i], bytes[i]) << "byte " << i;
}

TEST(RecordBytes, VideoCfgBothWays) {
  const auto bytes = Record(
      RecordId::VideoCfg,
      {
          {0, {0x02, 0, 0, 0}},            // channel 2
          {12, {0x01, 0, 0, 0}},           // TV system PAL
          {16, {0xC0, 0x02, 0, 0}},        // width 704
          {20, {0x40, 0x02, 0, 0}},        // height 576
          {24, {0x02, 0, 0, 0}},           // codec H264
          {28, {0x55, 0x96, 0x00, 0x96}},  // brightness 85, contrast 150, hue 0, saturation 150
          {32, {0x19, 0, 0, 0}},           // 25 frames per second
          {36, {0x78, 0, 0, 0}},           // I-frame every 120
          {40, {0x00, 0, 0, 0}},           // constant bit rate
          {44, {0x00, 0x00, 0x08, 0x00}},  // 512 kbit x 1024 = 524288
          {48, {0x01, 0, 0, 0}},           // mirror
          {52, {0x00, 0, 0, 0}},           // no flip
          {56, Padded("Gate", 40)},        // title
          {96,
           {0x10, 0x00, 0x01, 0x07, 0x0A, 0x00, 0xF6,
            0xFF}},  // 16 pt, overlay, shown, red, x 10, y -10
          {104,
           {0x09, 0x01, 0x00, 0x0F, 0xC0, 0x02, 0x40,
            0x02}},  // 9 pt, no overlay, hidden, white, 704, 576
          {120, {0x48, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},  // 72 pt, shown, black, 0, 0
          {128, {0x02, 0x05, 0x0F, 0x01}},  // sub: H264, P352x288, 15 fps, quality
          {132, {0x03, 0, 0, 0}},           // sub quality level 3
          {140, {0x00, 0, 0, 0}},           // type 13 marker off
      });
  const json fields = {
      {"channel", 2},
      {"tvSystem", 1},
      {"width", 704},
      {"height", 576},
      {"codec", 2},
      {"brightness", 85},
      {"contrast", 150},
      {"hue", 0},
      {"saturation", 150},
      {"frameRate", 25},
      {"iFrameInterval", 120},
      {"rateControl", 0},
      {"bitRate", 524288},
      {"mirror", true},
      {"flip", false},
      {"title", "Gate"},
      {"titleOsd",
       {{"fontSize", 16},
        {"localOverlay", 0},
        {"show", true},
        {"color", 7},
        {"x", 10},
        {"y", -10}}},
      {"timeOsd",
       {{"fontSize", 9},
        {"localOverlay", 1},
        {"show", false},
        {"color", 15},
        {"x", 704},
        {"y", 576}}},
      {"frameRateOsd",
       {{"fontSize", 72}, {"localOverlay", 0}, {"show", true}, {"color", 0}, {"x", 0}, {"y", 0}}},
      {"subCodec", 2},
      {"subResolution", 5},
      {"subFrameRate", 15},
      {"subRateControl", 1},
      {"subBitRate", 3},
      {"type13Marker", 0},
  };
  ExpectBothWays(RecordId::VideoCfg, bytes, fields);
}

TEST(RecordBytes, MDCfgAreasAndSchedulesBothWays) {
  const auto bytes = Record(
      RecordId::MDCfg,
      {
          {0, {0x00, 0, 0, 0}},  // channel 0
          {4, {0x01, 0, 0, 0}},  // an area is active
          {8, {0x01}},           // area 0 active (byte 9 reserved)
          {10, {0x02}},          // area 0 stored sensitivity 2
          {12,
           {0x10, 0, 0, 0, 0x20, 0, 0, 0, 0x60, 0x01, 0, 0, 0x20, 0x01, 0, 0}},  // 16,32 .. 352,288
          {28, {0x00}},                                                          // area 1 inactive
          {30, {0x00}},
          {32, std::vector<uint8_t>(16, 0)},  // area 1 rectangle 0,0,0,0
          {48, {0x00}},                       // area 2 inactive
          {50, {0xFF}},                       // area 2 stored sensitivity 255
          {52, std::vector<uint8_t>(16, 0)},
          {68, {0x08, 0, 0, 0, 0x08, 0x1E, 0x12, 0x00}},  // Monday to Friday 08:30-18:00
          {76, {0x0B, 0, 0, 0, 0x00, 0x00, 0x17, 0x3B}},  // every day 00:00-23:59
          {84, {0x00, 0, 0, 0, 0x00, 0x00, 0x00, 0x00}},  // off
      });
  const json rect0 = {{"left", 0}, {"top", 0}, {"right", 0}, {"bottom", 0}};
  const json fields = {
      {"channel", 0},
      {"anyActive", true},
      {"areas",
       {{{"active", true},
         {"sensitivity", 2},
         {"rect", {{"left", 16}, {"top", 32}, {"right", 352}, {"bottom", 288}}}},
        {{"active", false}, {"sensitivity", 0}, {"rect", rect0}},
        {{"active", false}, {"sensitivity", 255}, {"rect", rect0}}}},
      {"schedules",
       {{{"weekCode", 8}, {"startHour", 8}, {"startMinute", 30}, {"endHour", 18}, {"endMinute", 0}},
        {{"weekCode", 11},
         {"startHour", 0},
         {"startMinute", 0},
         {"endHour", 23},
         {"endMinute", 59}},
        {{"weekCode", 0}, {"startHour", 0}, {"startMinute", 0}, {"endHour", 0}, {"endMinute", 0}}}},
  };
  ExpectBothWays(RecordId::MDCfg, bytes, fields);
}

TEST(RecordBytes, DevInfoMasksAndFullWidthNameBothWays) {
  const auto bytes =
      Record(RecordId::DevInfo,
             {
                 {0, Padded("IbisHD", 12)},                 // model
                 {16, {0x0E, 0, 0, 0}},                     // device type 14
                 {20, Padded("V2.290.0000", 20)},           // software version
                 {40, Padded("2009.05.12.1007", 20)},       // file version
                 {60, Padded("ABCDEFGHIJKLMNOPQRST", 20)},  // 20-character name, no NUL
                 {80, Padded("", 40)},                      // empty description
                 {120, {0x01, 0x00, 0x01, 0x00}},           // wireless; storage flags 0, 1, 0
                 {124, {0x05, 0, 0, 0}},                    // codecs MPEG4 and H264
                 {128, {0xE2, 0x18, 0, 0, 0, 0, 0, 0x80}},  // resolutions 6370 and bit 63
                 {140, {0x00, 0x01, 0x00}},                 // audio; no digital I/O; serial port
                 {160, {0x04, 0, 0, 0}},                    // 4 video channels
                 {164, {0x01, 0x04, 0x02}},                 // 1 audio channel, 4 inputs, 2 outputs
                 {168, {0x02}},                             // English
                 {171, {0x01, 0x0C, 0x03, 0x1E, 0x07}},  // sub stream; reboot every 7 days at 03:30
             });
  const json fields = {
      {"model", "IbisHD"},
      {"devType", 14},
      {"softwareVersion", "V2.290.0000"},
      {"fileVersion", "2009.05.12.1007"},
      {"name", "ABCDEFGHIJKLMNOPQRST"},
      {"description", ""},
      {"hasWireless", true},
      {"storage1", 0},
      {"storage2", 1},
      {"storage3", 0},
      {"codecMask", 5},
      {"resolutionMask", 6370ull | (1ull << 63)},
      {"noAudio", false},
      {"noDigitalIo", true},
      {"noSerial", false},
      {"channels", 4},
      {"audioChannels", 1},
      {"alarmInputs", 4},
      {"alarmOutputs", 2},
      {"language", 2},
      {"hasSubStream", true},
      {"rebootWeekCode", 12},
      {"rebootHour", 3},
      {"rebootMinute", 30},
      {"rebootIntervalDays", 7},
  };
  ExpectBothWays(RecordId::DevInfo, bytes, fields);
}

}  // namespace
}  // namespace kw::rec
