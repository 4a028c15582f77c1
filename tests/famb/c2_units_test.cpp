// The family-B wire units: header layouts, the code tables, the small payloads.
#include <gtest/gtest.h>

#include <vector>

#include "famb/c2_alarm_codes.h"
#include "famb/c2_head.h"
#include "famb/c2_param_head.h"
#include "famb/c2_payloads.h"
#include "famb/c2_ptz_codes.h"
#include "stream/le_bytes.h"

namespace kw::famb {
namespace {

using stream::LoadLE;
using stream::LoadU32;

// Builds a greeting header with every field set and checks each slot of the 48 bytes: the opening
// magic at 0, the greeting text at 4, the four 16-bit values at 28 to 34, a zero word at 36, the
// length word at 40 and the closing magic at 44. Parse must give the fields back and must refuse
// fewer than 48 bytes.
TEST(C2Units, HeadBytesOnTheWire) {
  const auto b =
      TC2Head{.greeting = true, .command = 6, .subCode = 11, .arg1 = 5, .arg2 = 794, .length = 40}
          .Build();
  EXPECT_EQ(LoadU32(b, 0), 0x123AB678u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 4)), "video server");
  EXPECT_EQ(b[4 + 12], 0);  // NUL-padded to 24 bytes
  EXPECT_EQ(LoadLE<uint16_t>(b, 28), 6);
  EXPECT_EQ(LoadLE<uint16_t>(b, 30), 11);
  EXPECT_EQ(LoadLE<uint16_t>(b, 32), 5);
  EXPECT_EQ(LoadLE<uint16_t>(b, 34), 794);
  // Build writes nothing into the word at 36, so it reads as zero.
  EXPECT_EQ(LoadU32(b, 36), 0u);
  // The length field is stored as given, so 40 here is the field's value and not the header size.
  EXPECT_EQ(LoadU32(b, 40), 40u);
  EXPECT_EQ(LoadU32(b, 44), 0x876CD321u);
  EXPECT_TRUE(TC2Head::HasMagics(b));

  const auto back = TC2Head::Parse(b);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->greeting);
  EXPECT_EQ(back->subCode, 11);
  // 47 bytes, one short of a header, make Parse fail instead of reading past the end.
  EXPECT_FALSE(TC2Head::Parse(std::span(b).first(47)));
  // Without the greeting, offsets 4..27 stay zero.
  const auto plain = TC2Head{.command = 5}.Build();
  for (std::size_t i = 4; i < 28; ++i) EXPECT_EQ(plain[i], 0) << i;
}

// The parameter header takes 88 bytes: the same magics and greeting slot, then the user name at 28
// and the password at 48 in 20 bytes each, the command at 68, the direction at 70, the parameter
// at 72, the length at 80 and the closing magic at 84.
TEST(C2Units, ParamHeadBytesOnTheWire) {
  const auto b = TC2ParamHead{.user = "admin",
                              .password = "a-password-of-20chrs",  // exactly the width
                              .command = 117,
                              .direction = ParamDirection::Write,
                              .parameter = kColourParameter,
                              .length = 4}
                     .Build();
  EXPECT_EQ(LoadU32(b, 0), 0x123AB678u);
  EXPECT_EQ(b[4], 0);  // no greeting
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 28)), "admin");
  // A full-width text has no NUL and does not run into the command.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 48), 20), "a-password-of-20chrs");
  EXPECT_EQ(LoadLE<uint16_t>(b, 68), 117);
  // Write goes on the wire as 1.
  EXPECT_EQ(LoadLE<uint16_t>(b, 70), 1);
  EXPECT_EQ(LoadLE<uint16_t>(b, 72), 327);
  EXPECT_EQ(LoadU32(b, 80), 4u);
  EXPECT_EQ(LoadU32(b, 84), 0x876CD321u);

  // Parsing the request's own bytes as a reply gives back the values stored at 68, 70 and 80,
  // which the next lines check.
  const ParamReply r = ParamReply::Parse(b);
  EXPECT_EQ(r.command, 117);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.length, 4u);
}

// Checks the PTZ table both by sample entries and by its structure; a command with no wire code
// gives an empty result rather than a code.
TEST(C2Units, PtzActionsAndStopCodes) {
  struct Case {
    TPTZCmd cmd;
    int code;  // -1: nothing is sent
  };
  const Case cases[] = {{PTZ_Left, 0},
                        {PTZ_Left_Stop, 14},
                        {PTZ_Up, 2},
                        {PTZ_Up_Stop, 16},
                        {PTZ_ZoomIn, 9},
                        {PTZ_ZoomInStop, 23},
                        {PTZ_SetPoint, 11},
                        {PTZ_GotoPoint, 10},
                        {PTZ_ClearPoint, 33},
                        {PTZ_AutoOn, 12},
                        {PTZ_AutoOff, 32},
                        {PTZ_IOOff, 31},
                        {PTZ_LeftUp, -1},
                        {PTZ_RightDown_Stop, -1},
                        {PTZ_None, -1},
                        {PTZ_SetPointRotation, -1},
                        {PTZ_DayNightMode, -1},
                        {PTZ_Max, -1}};
  for (const Case& c : cases) {
    const auto code = PtzAction(c.cmd);
    if (c.code < 0)
      EXPECT_FALSE(code) << c.cmd;
    else
      EXPECT_EQ(code, c.code) << c.cmd;
  }
  // Each move's stop is its start plus 14; no two commands share a code.
  for (TPTZCmd start : {PTZ_Up, PTZ_Down, PTZ_Left, PTZ_Right, PTZ_IrisIn, PTZ_IrisOut, PTZ_ZoomIn,
                        PTZ_ZoomOut, PTZ_FocusIn, PTZ_FocusOut})
    EXPECT_EQ(*PtzAction(start) + 14, *PtzAction(static_cast<TPTZCmd>(start + 1))) << start;
  // Each pair of entries is compared once, because j starts past i, so any two commands sharing a
  // wire code fail here.
  for (std::size_t i = 0; i < kPtzActions.size(); ++i)
    for (std::size_t j = i + 1; j < kPtzActions.size(); ++j)
      EXPECT_NE(kPtzActions[i].second, kPtzActions[j].second);
}

// An alarm kind comes back only from a read of exactly one 48-byte header with command 12 and a
// subCode that the table knows.
TEST(C2Units, AlarmNotifications) {
  auto read = [](uint16_t command, uint16_t kind, std::size_t size = 48) {
    const auto h = TC2Head{.command = command, .subCode = kind}.Build();
    std::vector<uint8_t> bytes(h.begin(), h.end());
    // resize cuts the 48 header bytes to 47 or pads them with zeros to 96, which gives the short
    // read and the double read below.
    bytes.resize(size);
    return bytes;
  };
  EXPECT_EQ(ParseAlarmNotification(read(12, 2)), Alm_MotionDetection);
  EXPECT_EQ(ParseAlarmNotification(read(12, 3)), Alm_VideoLost);
  EXPECT_EQ(ParseAlarmNotification(read(12, 4)), Alm_DigitalInput);
  // Kind 5 yields Alm_None as a value, which is not the same as the empty result for an unknown
  // kind.
  EXPECT_EQ(ParseAlarmNotification(read(12, 5)), Alm_None);
  EXPECT_EQ(ParseAlarmNotification(read(12, 7)), Alm_VideoBlind);
  EXPECT_FALSE(ParseAlarmNotification(read(12, 6)));      // not a kind of the table
  EXPECT_FALSE(ParseAlarmNotification(read(5, 2)));       // not an alarm
  EXPECT_FALSE(ParseAlarmNotification(read(12, 2, 47)));  // a short read
  EXPECT_FALSE(ParseAlarmNotification(read(12, 2, 96)));  // two headers in one read
}

// The session word sits at 48, right after the header; an answer one word short and an answer one
// byte long are both refused.
TEST(C2Units, LoginAnswerIsExactlyOneHeaderAndEightBytes) {
  std::vector<uint8_t> answer(56, 0);
  stream::StoreU32(answer, 48, 0xDEADBEEF);
  EXPECT_EQ(LoginAnswer::Session(answer), 0xDEADBEEFu);
  EXPECT_FALSE(LoginAnswer::Session(std::span(answer).first(48)));
  answer.push_back(0);
  EXPECT_FALSE(LoginAnswer::Session(answer));
}

// The clock payload holds the year as a 32-bit word at 0 and one byte each for month, day,
// weekday, hour, minute and second at 4 to 9. Parse checks the ranges and refuses 11 bytes, and
// Build refuses a value as large as 1e12.
TEST(C2Units, ClockBothWaysAndInvalidReplies) {
  const double t = *CalendarToDateTime(
      {.year = 2026, .month = 12, .day = 13, .hour = 19, .minute = 5, .second = 42});
  const auto b = TC2Time::Build(t);
  ASSERT_TRUE(b);
  EXPECT_EQ(LoadU32(*b, 0), 2026u);
  EXPECT_EQ((*b)[4], 12);
  EXPECT_EQ((*b)[5], 13);
  // Build works the weekday out from t itself, because the calendar input gives none; Sunday is
  // stored as 7, not 0.
  EXPECT_EQ((*b)[6], 7);  // a Sunday
  EXPECT_EQ((*b)[7], 19);
  EXPECT_EQ((*b)[8], 5);
  EXPECT_EQ((*b)[9], 42);
  // Parsing the built bytes must give back exactly t.
  EXPECT_EQ(TC2Time::Parse(*b), t);

  auto bad = *b;
  bad[4] = 0;  // month 0
  EXPECT_FALSE(TC2Time::Parse(bad));
  bad = *b;
  bad[7] = 25;  // hour 25
  EXPECT_FALSE(TC2Time::Parse(bad));
  bad = *b;
  // 0x55AA07EA has 0x07EA, which is 2026, in its low half, so the parse must match the unchanged
  // one.
  stream::StoreU32(bad, 0, 0x55AA07EAu);  // only the low 16 bits of the year count
  EXPECT_EQ(TC2Time::Parse(bad), TC2Time::Parse(*b));
  EXPECT_FALSE(TC2Time::Parse(std::span(*b).first(11)));
  EXPECT_FALSE(TC2Time::Build(1e12));
}

// Each payload is a fixed little-endian layout. StreamInfo fills only the fields whose bytes
// arrived and leaves the rest at 0.
TEST(C2Units, SmallPayloads) {
  const auto open = OpenStreamPayload::Build(77, StreamKind::Audio);
  EXPECT_EQ(LoadU32(open, 0), 77u);
  // StreamKind::Audio is written as 2.
  EXPECT_EQ(LoadU32(open, 4), 2u);
  const auto start = StartTransmissionPayload::Build(77);
  EXPECT_EQ(LoadU32(start, 0), 3u);
  EXPECT_EQ(LoadU32(start, 4), 1u);
  EXPECT_EQ(LoadU32(start, 8), 77u);
  EXPECT_EQ(LoadU32(start, 12), 0u);
  std::array<uint8_t, 28> info{};
  stream::StoreLE<uint16_t>(info, 8, 704);
  stream::StoreLE<uint16_t>(info, 10, 576);
  EXPECT_EQ(StreamInfo::Parse(info).width, 704);
  EXPECT_EQ(StreamInfo::Parse(info).height, 576);
  // Ten bytes hold the width at 8 and 9 but not the height at 10 and 11.
  EXPECT_EQ(StreamInfo::Parse(std::span(info).first(10)).width, 704);
  EXPECT_EQ(StreamInfo::Parse(std::span(info).first(10)).height, 0);  // did not arrive
  const auto creds = LoginPayload::Build("admin", "");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(creds.data())), "admin");
  // With an empty password, byte 20, past the user name's bytes, stays zero.
  EXPECT_EQ(creds[20], 0);
}

}  // namespace
}  // namespace kw::famb
