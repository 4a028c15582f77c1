/*
 * Turns search entries into the text rows of the list: RecListRows numbers each entry and
 * RecListRowOf fills one row, using RecSizeText for the size and RecTimeText for the times.
 */
#include "remote/rec_list_rows.h"

#include <cstdio>

#include "platform/datetime.h"

namespace kw::remote {

std::string RecTimeText(int32_t seconds) {
  if (seconds == 0) return "";
  const CalendarTime t = SecondsToCalendar(seconds);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

std::string RecSizeText(uint32_t size) {
  char buf[32];
  // For example 1610612736 bytes give "1536.00"; the whole part ends at index 4, so a comma goes
  // before index 1 and the result is "1,536.00 M".
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(size) / 1024 / 1024);
  const std::string digits(buf);
  const std::size_t whole = digits.find('.');
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator in front of every group of three whole digits but the first.
    if (i > 0 && i < whole && (whole - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out + " M";
}

RecListRow RecListRowOf(const RecFileEntry& e, int number) {
  char index[16];
  std::snprintf(index, sizeof index, "%3d", number);
  RecListRow r{index, e.Name(), RecSizeText(e.size), RecTimeText(e.startTime), kRecordingText, ""};
  if (!e.Recording()) {
    r.end = RecTimeText(e.endTime);
    // The subtraction is done in 64 bits so that extreme start and end times cannot overflow.
    r.duration = std::to_string(int64_t{e.endTime} - e.startTime);
  }
  return r;
}

std::vector<RecListRow> RecListRows(const std::vector<RecFileEntry>& entries) {
  std::vector<RecListRow> rows;
  rows.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    rows.push_back(RecListRowOf(entries[i], static_cast<int>(entries.size() - i)));
  return rows;
}

}  // namespace kw::remote
