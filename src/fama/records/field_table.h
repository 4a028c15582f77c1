#pragma once
// A record described once as a table of fields. Readers, writers, the JSON form and the
// compile-time layout checks all work from these tables; bytes no field names are
// reserved and are carried unchanged by every writer.
//
// A field is one value at an offset, or `count` values `stride` bytes apart (an array
// in the JSON form). A group field repeats a sub-record (user entries, link rules,
// areas) described by its own layout.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

namespace kw::rec {

enum class FieldType : uint8_t {
  kInt32,
  kUInt32,
  kUInt64,
  kInt16,
  kUInt8,
  kFlag32,  // int32 holding 0 or 1
  kFlag8,   // byte holding 0 or 1
  kText,    // NUL-padded text of `width` bytes
  kBytes,   // `width` opaque bytes
  kGroup,   // a sub-record described by `group`
};

struct Layout;

struct Field {
  std::string_view name;
  std::size_t offset = 0;
  FieldType type = FieldType::kInt32;
  std::size_t width = 0;  // kText and kBytes: bytes of one value
  std::size_t count = 1;  // values in the field; more than one makes an array
  std::size_t stride = 0;
  int64_t min = 0;  // accepted range of integer values written
  int64_t max = 0;
  bool terminated = false;  // kText: written with at most width - 1 bytes
  const Layout* group = nullptr;
};

struct Layout {
  std::string_view name;
  std::size_t size;
  std::span<const Field> fields;
};

constexpr std::size_t ValueSize(const Field& f) {
  switch (f.type) {
    case FieldType::kInt32:
    case FieldType::kUInt32:
    case FieldType::kFlag32:
      return 4;
    case FieldType::kUInt64:
      return 8;
    case FieldType::kInt16:
      return 2;
    case FieldType::kUInt8:
    case FieldType::kFlag8:
      return 1;
    case FieldType::kText:
    case FieldType::kBytes:
      return f.width;
    case FieldType::kGroup:
      return f.group->size;  // a group without a layout fails to compile
  }
  return 0;
}

// Builders for the tables. The integer builders take the range a writer accepts;
// without one, the whole range of the stored type.
namespace fld {

constexpr Field Int(std::string_view name, std::size_t off, FieldType type, int64_t lo,
                    int64_t hi) {
  Field f{};
  f.name = name;
  f.offset = off;
  f.type = type;
  f.min = lo;
  f.max = hi;
  return f;
}

constexpr Field I32(std::string_view name, std::size_t off,
                    int64_t lo = std::numeric_limits<int32_t>::min(),
                    int64_t hi = std::numeric_limits<int32_t>::max()) {
  return Int(name, off, FieldType::kInt32, lo, hi);
}
constexpr Field U32(std::string_view name, std::size_t off, int64_t lo = 0,
                    int64_t hi = std::numeric_limits<uint32_t>::max()) {
  return Int(name, off, FieldType::kUInt32, lo, hi);
}
// The JSON form carries 64-bit masks as numbers; all 64 bits are accepted.
constexpr Field U64(std::string_view name, std::size_t off) {
  return Int(name, off, FieldType::kUInt64, 0, 0);
}
constexpr Field I16(std::string_view name, std::size_t off,
                    int64_t lo = std::numeric_limits<int16_t>::min(),
                    int64_t hi = std::numeric_limits<int16_t>::max()) {
  return Int(name, off, FieldType::kInt16, lo, hi);
}
constexpr Field U8(std::string_view name, std::size_t off, int64_t lo = 0, int64_t hi = 255) {
  return Int(name, off, FieldType::kUInt8, lo, hi);
}
constexpr Field Flag32(std::string_view name, std::size_t off) {
  return Int(name, off, FieldType::kFlag32, 0, 1);
}
constexpr Field Flag8(std::string_view name, std::size_t off) {
  return Int(name, off, FieldType::kFlag8, 0, 1);
}
constexpr Field Text(std::string_view name, std::size_t off, std::size_t width) {
  Field f{};
  f.name = name;
  f.offset = off;
  f.type = FieldType::kText;
  f.width = width;
  return f;
}
// A text that always keeps a terminating NUL: at most width - 1 bytes are written.
constexpr Field TextZ(std::string_view name, std::size_t off, std::size_t width) {
  Field f = Text(name, off, width);
  f.terminated = true;
  return f;
}
constexpr Field Bytes(std::string_view name, std::size_t off, std::size_t width) {
  Field f = Text(name, off, width);
  f.type = FieldType::kBytes;
  return f;
}
constexpr Field Group(std::string_view name, std::size_t off, const Layout& sub) {
  Field f{};
  f.name = name;
  f.offset = off;
  f.type = FieldType::kGroup;
  f.group = &sub;
  return f;
}
// The field repeated `count` times, `stride` bytes apart.
constexpr Field Repeat(Field f, std::size_t count, std::size_t stride) {
  f.count = count;
  f.stride = stride;
  return f;
}

}  // namespace fld

// Compile-time checks of a layout: every value of every field lies inside the record,
// repeated values do not overlap each other, no two fields share a byte, and every
// group's own layout passes the same checks.
constexpr bool FieldFits(const Field& f, std::size_t size) {
  const std::size_t one = ValueSize(f);
  if (one == 0 || f.count == 0) return false;
  if (f.count > 1 && f.stride < one) return false;
  return f.offset + (f.count - 1) * f.stride + one <= size;
}

constexpr bool ValuesOverlap(const Field& a, const Field& b) {
  const std::size_t sa = ValueSize(a), sb = ValueSize(b);
  for (std::size_t i = 0; i < a.count; ++i) {
    const std::size_t a0 = a.offset + i * a.stride;
    for (std::size_t j = 0; j < b.count; ++j) {
      const std::size_t b0 = b.offset + j * b.stride;
      if (a0 < b0 + sb && b0 < a0 + sa) return true;
    }
  }
  return false;
}

constexpr bool LayoutIsSound(const Layout& l) {
  for (std::size_t i = 0; i < l.fields.size(); ++i) {
    const Field& f = l.fields[i];
    if (!FieldFits(f, l.size)) return false;
    if (f.type == FieldType::kGroup && !LayoutIsSound(*f.group)) return false;
    if ((f.type == FieldType::kText || f.type == FieldType::kBytes) && f.width == 0) return false;
    for (std::size_t j = i + 1; j < l.fields.size(); ++j) {
      if (ValuesOverlap(f, l.fields[j])) return false;
      if (f.name == l.fields[j].name) return false;
    }
  }
  return true;
}

}  // namespace kw::rec
