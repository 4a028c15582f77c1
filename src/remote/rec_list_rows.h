#pragma once
// The rows a search result is shown as (the search dialog's list, kwcli remote search):
// index, name, size, start, end and duration, as texts. Rows are numbered "%3d" from the
// number of rows down to 1; the size is "%.2f M" of size / 1024 / 1024 with thousands
// separators; times are "yyyy-MM-dd hh:nn:ss" (an unknown start, 0, is empty); a file
// still recording shows "Recording" and no duration, another its duration in seconds.
#include <string>
#include <vector>

#include "remote/rec_file_entry.h"

namespace kw::remote {

struct RecListRow {
  std::string index;
  std::string name;
  std::string size;
  std::string start;
  std::string end;
  std::string duration;
};

inline constexpr const char* kRecordingText = "Recording";

std::vector<RecListRow> RecListRows(const std::vector<RecFileEntry>& entries);
// The row of one entry shown with the given number in its index column.
RecListRow RecListRowOf(const RecFileEntry& entry, int number);
// One time as the rows show it; empty for 0.
std::string RecTimeText(int32_t seconds);
std::string RecSizeText(uint32_t size);

}  // namespace kw::remote
