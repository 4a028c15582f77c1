#pragma once
// The small payloads of family B: login, stream opening, stream information, start of
// transmission and the device clock. Each is a fixed size; readers are bounded by the
// bytes they are given and read 0 for anything that did not arrive.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "famb/c2_frame_head.h"
#include "famb/c2_head.h"
#include "famb/c2_text.h"
#include "platform/datetime.h"
#include "stream/le_bytes.h"

namespace kw::famb {

// Login request payload (command 1): user name and password, 20 bytes each.
struct LoginPayload {
  static constexpr std::size_t kSize = 40;
  static constexpr std::size_t kUser = 0;
  static constexpr std::size_t kPassword = 20;
  static constexpr std::size_t kTextSize = 20;

  static std::array<uint8_t, kSize> Build(std::string_view user, std::string_view password) {
    std::array<uint8_t, kSize> b{};
    PutC2Text(b, kUser, kTextSize, user);
    PutC2Text(b, kPassword, kTextSize, password);
    return b;
  }
};
static_assert(LoginPayload::kPassword + LoginPayload::kTextSize == LoginPayload::kSize);

// The login answer: exactly one TC2Head and 8 payload bytes whose first uint32 is the
// session number, read in one piece.
struct LoginAnswer {
  static constexpr std::size_t kSize = C2HeadLayout::kSize + 8;
  static constexpr std::size_t kSession = C2HeadLayout::kSize;

  // The session number when `read` is a whole answer (exactly 56 bytes).
  static std::optional<uint32_t> Session(std::span<const uint8_t> read) {
    if (read.size() != kSize) return std::nullopt;
    return stream::LoadU32(read, kSession);
  }
};

// Open-stream request payload (command 2): session number and stream kind.
struct OpenStreamPayload {
  static constexpr std::size_t kSize = 8;
  static constexpr std::size_t kSession = 0;
  static constexpr std::size_t kKind = 4;

  static std::array<uint8_t, kSize> Build(uint32_t session, StreamKind kind) {
    std::array<uint8_t, kSize> b{};
    stream::StoreU32(b, kSession, session);
    stream::StoreU32(b, kKind, static_cast<uint32_t>(kind));
    return b;
  }
};
// The open-stream answer is exactly one TC2Head.
inline constexpr std::size_t kOpenStreamAnswerSize = C2HeadLayout::kSize;

// Stream information (command 102 read reply): the picture size.
struct StreamInfo {
  static constexpr std::size_t kSize = 28;
  static constexpr std::size_t kWidth = 8;
  static constexpr std::size_t kHeight = 10;

  int width = 0;
  int height = 0;

  static StreamInfo Parse(std::span<const uint8_t> b) {
    return {stream::LoadLE<uint16_t>(b, kWidth), stream::LoadLE<uint16_t>(b, kHeight)};
  }
};

// Start of transmission (command 120 write payload): 3, 1, the session number, 0, 0.
// The 3 and the 1 are the device's own values, sent as they are.
struct StartTransmissionPayload {
  static constexpr std::size_t kSize = 16;
  static constexpr std::size_t kFirst = 0;
  static constexpr std::size_t kSecond = 4;
  static constexpr std::size_t kSession = 8;

  static std::array<uint8_t, kSize> Build(uint32_t session) {
    std::array<uint8_t, kSize> b{};
    stream::StoreU32(b, kFirst, 3);
    stream::StoreU32(b, kSecond, 1);
    stream::StoreU32(b, kSession, session);
    return b;
  }
};

// TC2Time (command 119): the device clock, local wall-clock time.
//   0 uint32 year (the low 16 bits are read) | 4 month | 5 day | 6 day of week
//   (1 Monday .. 7 Sunday, written only) | 7 hour | 8 minute | 9 second | 10 zero
struct TC2Time {
  static constexpr std::size_t kSize = 12;
  static constexpr std::size_t kYear = 0;
  static constexpr std::size_t kMonth = 4;
  static constexpr std::size_t kDay = 5;
  static constexpr std::size_t kDayOfWeek = 6;
  static constexpr std::size_t kHour = 7;
  static constexpr std::size_t kMinute = 8;
  static constexpr std::size_t kSecond = 9;

  // Nothing when the date-time value is outside the calendar.
  static std::optional<std::array<uint8_t, kSize>> Build(double dateTime) {
    const auto t = DateTimeToCalendar(dateTime);
    if (!t) return std::nullopt;
    std::array<uint8_t, kSize> b{};
    stream::StoreU32(b, kYear, static_cast<uint32_t>(t->year));
    b[kMonth] = static_cast<uint8_t>(t->month);
    b[kDay] = static_cast<uint8_t>(t->day);
    b[kDayOfWeek] = static_cast<uint8_t>(t->dayOfWeek == 0 ? 7 : t->dayOfWeek);
    b[kHour] = static_cast<uint8_t>(t->hour);
    b[kMinute] = static_cast<uint8_t>(t->minute);
    b[kSecond] = static_cast<uint8_t>(t->second);
    return b;
  }

  // The date-time value of a clock reply; nothing when its fields are not a valid date
  // and time (month 0, hour 25 and the like).
  static std::optional<double> Parse(std::span<const uint8_t> b) {
    if (b.size() < kSize) return std::nullopt;
    CalendarTime t;
    t.year = stream::LoadLE<uint16_t>(b, kYear);
    t.month = b[kMonth];
    t.day = b[kDay];
    t.hour = b[kHour];
    t.minute = b[kMinute];
    t.second = b[kSecond];
    return CalendarToDateTime(t);
  }
};
static_assert(TC2Time::kSecond + 3 == TC2Time::kSize);

}  // namespace kw::famb
