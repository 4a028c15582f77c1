#pragma once
// What every family-B configuration block header shares: the layout table checks, the
// text rule of the blocks and the whole-day schedule.
//
// A block is described by a field table of the records layer (fama/records/field_table.h).
// Every byte of a block belongs to exactly one field; the ranges the library does not
// interpret are fields whose name begins with "carried": they are stored as read and
// written back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "fama/records/field_table.h"

namespace kw::famb {

inline constexpr std::string_view kCarriedPrefix = "carried";

constexpr bool IsCarried(const rec::Field& f) {
  return f.name.starts_with(kCarriedPrefix);
}

// Bytes the fields of a layout cover, repeats and groups included.
constexpr std::size_t CoveredBytes(const rec::Layout& l) {
  std::size_t n = 0;
  for (const rec::Field& f : l.fields)
    n += f.count * (f.type == rec::FieldType::kGroup ? CoveredBytes(*f.group) : ValueSize(f));
  return n;
}

// A block layout is sound when its fields fit, do not overlap (LayoutIsSound) and cover
// every byte of the block, so nothing is left unnamed between them.
constexpr bool BlockLayoutIsSound(const rec::Layout& l) {
  return rec::LayoutIsSound(l) && CoveredBytes(l) == l.size;
}

// Calls mark(offset, length) for every carried range of a layout placed at base.
template <class Mark>
void ForEachCarried(const rec::Layout& l, std::size_t base, Mark&& mark) {
  for (const rec::Field& f : l.fields)
    for (std::size_t i = 0; i < f.count; ++i) {
      const std::size_t at = base + f.offset + i * f.stride;
      if (f.type == rec::FieldType::kGroup)
        ForEachCarried(*f.group, at, mark);
      else if (IsCarried(f))
        mark(at, ValueSize(f));
    }
}

// Field builders for the block tables: uint16 values and carried ranges.
constexpr rec::Field U16(std::string_view name, std::size_t off) {
  return rec::fld::Int(name, off, rec::FieldType::kInt16, 0, 65535);
}
constexpr rec::Field Carried(std::string_view name, std::size_t off, std::size_t width) {
  return rec::fld::Bytes(name, off, width);
}

// Texts of the blocks: the reader takes the bytes up to the first NUL or the field width;
// the writer clears the field and copies at most the width (a full field has no NUL).
// Both do nothing outside the bytes.
std::string_view GetText(std::span<const uint8_t> b, std::size_t off, std::size_t width);
void PutText(std::span<uint8_t> b, std::size_t off, std::size_t width, std::string_view text);

// The schedule the blocks fall back to: the whole day, 00:00 to 23:59, day code 9.
struct WholeDay {
  static constexpr uint8_t kStartHour = 0;
  static constexpr uint8_t kStartMinute = 0;
  static constexpr uint8_t kEndHour = 23;
  static constexpr uint8_t kEndMinute = 59;
  static constexpr uint8_t kDayCode = 9;
};

// Writes the whole-day schedule as five bytes (start hour, start minute, end hour, end
// minute, day code) at off.
void PutWholeDay(std::span<uint8_t> b, std::size_t off);

}  // namespace kw::famb
