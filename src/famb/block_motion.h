#pragma once
// TC2Motion (464 bytes): motion detection: switch, sensitivity, alarm output, the grid of
// watched cells and seven schedule entries, whose first four words hold the motion area.
#include <array>

#include "famb/block_layout.h"

namespace kw::famb {

struct TC2Motion {
  static constexpr std::size_t kSize = 464;
  static constexpr std::size_t kOn = 0;           // uint8, 1 = detection on
  static constexpr std::size_t kSensitivity = 1;  // uint8, device scale 0..100
  static constexpr std::size_t kZero = 2;         // uint8, written 0
  static constexpr std::size_t kAlarmOutput = 4;  // uint8, written 1
  static constexpr std::size_t kCells = 12;       // one byte per cell, 1 = watched
  static constexpr int kColumns = 22;
  static constexpr int kRows = 18;
  static constexpr int kCellWidth = 32;  // picture pixels; the grid is 704 x 288
  static constexpr int kCellHeight = 16;
  static constexpr std::size_t kCellCount = kColumns * kRows;
  static constexpr std::size_t kSchedules = 408;
  static constexpr std::size_t kScheduleSize = 8;
  static constexpr std::size_t kScheduleCount = 7;
  // The motion area in picture pixels: the uint16 of schedule entries 0..3.
  static constexpr std::size_t kLeft = 414;
  static constexpr std::size_t kTop = 422;
  static constexpr std::size_t kRight = 430;
  static constexpr std::size_t kBottom = 438;
};

// One schedule entry (8 bytes); byte 5 is carried.
struct TC2MotionSchedule {
  static constexpr std::size_t kStartHour = 0;
  static constexpr std::size_t kStartMinute = 1;
  static constexpr std::size_t kEndHour = 2;
  static constexpr std::size_t kEndMinute = 3;
  static constexpr std::size_t kDayCode = 4;
  static constexpr std::size_t kWord = 6;  // uint16
};

inline constexpr std::array kTC2MotionScheduleFields = {
    rec::fld::U8("startHour", TC2MotionSchedule::kStartHour),
    rec::fld::U8("startMinute", TC2MotionSchedule::kStartMinute),
    rec::fld::U8("endHour", TC2MotionSchedule::kEndHour),
    rec::fld::U8("endMinute", TC2MotionSchedule::kEndMinute),
    rec::fld::U8("dayCode", TC2MotionSchedule::kDayCode),
    Carried("carried5", 5, 1),
    U16("word", TC2MotionSchedule::kWord),
};
inline constexpr rec::Layout kTC2MotionScheduleLayout{"TC2MotionSchedule", TC2Motion::kScheduleSize,
                                                      kTC2MotionScheduleFields};

inline constexpr std::array kTC2MotionFields = {
    rec::fld::U8("on", TC2Motion::kOn),
    rec::fld::U8("sensitivity", TC2Motion::kSensitivity),
    rec::fld::U8("zero", TC2Motion::kZero),
    Carried("carried3", 3, 1),
    rec::fld::U8("alarmOutput", TC2Motion::kAlarmOutput),
    Carried("carried5", 5, 7),
    rec::fld::Bytes("cells", TC2Motion::kCells, TC2Motion::kCellCount),
    rec::fld::Repeat(rec::fld::Group("schedules", TC2Motion::kSchedules, kTC2MotionScheduleLayout),
                     TC2Motion::kScheduleCount, TC2Motion::kScheduleSize),
};
inline constexpr rec::Layout kTC2MotionLayout{"TC2Motion", TC2Motion::kSize, kTC2MotionFields};
static_assert(BlockLayoutIsSound(kTC2MotionLayout));
static_assert(TC2Motion::kCells + TC2Motion::kCellCount == TC2Motion::kSchedules);
static_assert(TC2Motion::kLeft == TC2Motion::kSchedules + TC2MotionSchedule::kWord);
static_assert(TC2Motion::kTop == TC2Motion::kLeft + TC2Motion::kScheduleSize);
static_assert(TC2Motion::kRight == TC2Motion::kTop + TC2Motion::kScheduleSize);
static_assert(TC2Motion::kBottom == TC2Motion::kRight + TC2Motion::kScheduleSize);
static_assert(TC2Motion::kColumns * TC2Motion::kCellWidth == 704 &&
              TC2Motion::kRows * TC2Motion::kCellHeight == 288);

}  // namespace kw::famb
