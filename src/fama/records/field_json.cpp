/*
 * Converts records to and from JSON by walking their field tables. Reading goes through
 * LayoutToJson, which calls ValueToJson for each value and recurses into LayoutToJson for groups.
 * Writing starts in LayoutFromJson, which copies the record into a work buffer and matches each
 * JSON member to a field by name. It hands the member to FieldFromJson, which splits arrays into
 * items for ValueFromJson. ValueFromJson handles texts, byte arrays and groups itself and leaves
 * integers and flags to IntegerFromJson. Each level that fails prefixes its field name to the
 * error on the way out, so the message gives the path to the refused value.
 */
#include "fama/records/field_json.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/utf8.h"
#include "stream/le_bytes.h"

namespace kw::rec {
namespace {

using nlohmann::json;

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes two digits per byte, high nibble first: the bytes 0x1F 0xA0 give "1fa0".
std::string ToHex(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 15]);
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts either letter case. An odd length or any non-hex digit gives false, and out may then
// hold the bytes decoded so far, so callers use out only on success.
bool FromHex(std::string_view hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi << 4 | lo));
  }
  return true;
}

// For example, MDCfg areas start at 8 with stride 20, so item 2 starts at 48.
std::size_t ElementOffset(const Field& f, std::size_t i) {
  return f.offset + i * f.stride;
}

// off is already the offset of this one value. A flag reads as true for any nonzero byte or int32,
// not just 1, and a group recurses on a span of exactly its sub-layout's size.
json ValueToJson(const Field& f, std::span<const uint8_t> rec, std::size_t off) {
  switch (f.type) {
    case FieldType::kInt32:
      return stream::LoadLE<int32_t>(rec, off);
    case FieldType::kUInt32:
      return stream::LoadLE<uint32_t>(rec, off);
    case FieldType::kUInt64:
      return stream::LoadLE<uint64_t>(rec, off);
    case FieldType::kInt16:
      return stream::LoadLE<int16_t>(rec, off);
    case FieldType::kUInt8:
      return rec[off];
    case FieldType::kFlag32:
      return stream::LoadLE<int32_t>(rec, off) != 0;
    case FieldType::kFlag8:
      return rec[off] != 0;
    case FieldType::kText:
      return TextToJson(ReadText(rec, off, f.width));
    case FieldType::kBytes:
      return ToHex(rec.subspan(off, f.width));
    case FieldType::kGroup:
      return LayoutToJson(*f.group, rec.subspan(off, f.group->size));
  }
  return nullptr;
}

std::string RangeText(const Field& f) {
  return std::to_string(f.min) + ".." + std::to_string(f.max);
}

bool IntegerFromJson(const Field& f, const json& j, std::span<uint8_t> rec, std::size_t off,
                     std::string& error) {
  const bool flag = f.type == FieldType::kFlag32 || f.type == FieldType::kFlag8;
  if (flag && j.is_boolean()) {
    const bool on = j.get<bool>();
    if (f.type == FieldType::kFlag32)
      stream::StoreLE<int32_t>(rec, off, on ? 1 : 0);
    else
      rec[off] = on ? 1 : 0;
    return true;
  }
  if (!j.is_number_integer()) {
    error = flag ? "expects true, false, 0 or 1" : "expects an integer";
    return false;
  }
  // U64 fields get min and max 0 from their builder, so they skip the range check and take any
  // unsigned JSON integer. A negative number is not unsigned and is refused.
  if (f.type == FieldType::kUInt64) {
    if (!j.is_number_unsigned()) {
      error = "expects an integer 0..18446744073709551615";
      return false;
    }
    stream::StoreLE<uint64_t>(rec, off, j.get<uint64_t>());
    return true;
  }
  // Values beyond int64 cannot be inside any range of the other types.
  if (j.is_number_unsigned() &&
      j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    error = "value outside " + RangeText(f);
    return false;
  }
  const int64_t v = j.get<int64_t>();
  // For example, channel has the range 0..63, so 64 fails with "value 64 outside 0..63". Flags
  // given as numbers pass through this check with the range 0..1.
  if (v < f.min || v > f.max) {
    error = "value " + std::to_string(v) + " outside " + RangeText(f);
    return false;
  }
  switch (f.type) {
    case FieldType::kInt32:
    case FieldType::kFlag32:
      stream::StoreLE<int32_t>(rec, off, static_cast<int32_t>(v));
      break;
    case FieldType::kUInt32:
      stream::StoreLE<uint32_t>(rec, off, static_cast<uint32_t>(v));
      break;
    case FieldType::kInt16:
      stream::StoreLE<int16_t>(rec, off, static_cast<int16_t>(v));
      break;
    // Reached by kUInt8 and kFlag8, both of which are stored as a single byte.
    default:
      rec[off] = static_cast<uint8_t>(v);
      break;
  }
  return true;
}

bool ValueFromJson(const Field& f, const json& j, std::span<uint8_t> rec, std::size_t off,
                   std::string& error) {
  switch (f.type) {
    case FieldType::kText: {
      std::string bytes;
      if (!TextFromJson(j, bytes, error)) return false;
      // A TextZ field keeps its final NUL: with width 20 it takes at most 19 bytes, while a plain
      // Text field takes 20.
      const std::size_t limit = f.terminated ? f.width - 1 : f.width;
      if (bytes.size() > limit) {
        error = "text of " + std::to_string(bytes.size()) + " bytes longer than " +
                std::to_string(limit);
        return false;
      }
      WriteText(rec, off, f.width, bytes);
      return true;
    }
    case FieldType::kBytes: {
      std::string bytes;
      // The hex must decode to exactly width bytes, that is 2 * width digits; shorter or longer
      // input is refused rather than padded.
      if (!j.is_string() || !FromHex(j.get_ref<const std::string&>(), bytes) ||
          bytes.size() != f.width) {
        error = "expects " + std::to_string(f.width * 2) + " hex digits";
        return false;
      }
      std::memcpy(rec.data() + off, bytes.data(), bytes.size());
      return true;
    }
    case FieldType::kGroup:
      // The group writes into the caller's span, which under LayoutFromJson is the work copy.
      return LayoutFromJson(*f.group, j, rec.subspan(off, f.group->size), error);
    default:
      return IntegerFromJson(f, j, rec, off, error);
  }
}

bool FieldFromJson(const Field& f, const json& j, std::span<uint8_t> rec, std::string& error) {
  if (f.count == 1) {
    if (!ValueFromJson(f, j, rec, f.offset, error)) {
      error = std::string(f.name) + (f.type == FieldType::kGroup ? "." : ": ") + error;
      return false;
    }
    return true;
  }
  // An array may be shorter than count; items past its end keep their bytes.
  if (!j.is_array() || j.size() > f.count) {
    error =
        std::string(f.name) + ": expects an array of at most " + std::to_string(f.count) + " items";
    return false;
  }
  for (std::size_t i = 0; i < j.size(); ++i) {
    if (j[i].is_null()) continue;  // null leaves that item as it is
    if (!ValueFromJson(f, j[i], rec, ElementOffset(f, i), error)) {
      // Groups join with a dot so that nested errors read as a path, e.g. "areas[1].sensitivity:
      // value 300 outside 0..255".
      error = std::string(f.name) + "[" + std::to_string(i) + "]" +
              (f.type == FieldType::kGroup ? "." : ": ") + error;
      return false;
    }
  }
  return true;
}

}  // namespace

// Scans only the field's width for a NUL, so a field filled to the brim reads as all width bytes.
// The returned view points into rec.
std::string_view ReadText(std::span<const uint8_t> rec, std::size_t off, std::size_t width) {
  const auto* begin = reinterpret_cast<const char*>(rec.data() + off);
  const auto* nul = static_cast<const char*>(std::memchr(begin, 0, width));
  return {begin, nul ? static_cast<std::size_t>(nul - begin) : width};
}

// Zeroes the whole width first so that no old bytes trail the new text. Text beyond width is cut
// without notice, so callers check its length beforehand.
void WriteText(std::span<uint8_t> rec, std::size_t off, std::size_t width, std::string_view text) {
  std::memset(rec.data() + off, 0, width);
  std::memcpy(rec.data() + off, text.data(), std::min(width, text.size()));
}

bool IsValidUtf8(std::string_view s) {
  return kw::IsValidUtf8(s);
}

json TextToJson(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return json{{"hex", ToHex({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()})}};
}

bool TextFromJson(const json& j, std::string& bytes, std::string& error) {
  if (j.is_string()) {
    bytes = j.get<std::string>();
  } else if (j.is_object() && j.size() == 1 && j.contains("hex") && j["hex"].is_string()) {
    if (!FromHex(j["hex"].get_ref<const std::string&>(), bytes)) {
      error = "hex text needs an even number of hex digits";
      return false;
    }
  } else {
    error = "expects a string or {\"hex\": \"...\"}";
    return false;
  }
  // A NUL is refused because ReadText stops at the first one, so the bytes after it would be lost
  // on the next read.
  if (bytes.find('\0') != std::string::npos) {
    error = "text holds a NUL byte";
    return false;
  }
  return true;
}

// Every item of a repeated field is emitted, count items in all, whatever their contents.
json LayoutToJson(const Layout& layout, std::span<const uint8_t> rec) {
  if (rec.size() < layout.size) return nullptr;
  json out = json::object();
  for (const Field& f : layout.fields) {
    if (f.count == 1) {
      out[std::string(f.name)] = ValueToJson(f, rec, f.offset);
      continue;
    }
    json items = json::array();
    for (std::size_t i = 0; i < f.count; ++i)
      items.push_back(ValueToJson(f, rec, ElementOffset(f, i)));
    out[std::string(f.name)] = std::move(items);
  }
  return out;
}

bool LayoutFromJson(const Layout& layout, const json& j, std::span<uint8_t> rec,
                    std::string& error) {
  if (rec.size() < layout.size) {
    error = std::string(layout.name) + " needs " + std::to_string(layout.size) + " bytes";
    return false;
  }
  if (!j.is_object()) {
    error = "expects an object";
    return false;
  }
  // Work on a copy so that a refused value leaves the record untouched.
  std::vector<uint8_t> work(rec.begin(), rec.begin() + static_cast<std::ptrdiff_t>(layout.size));
  // Members are applied one after another to work. The first refused member stops the loop, and
  // its error is returned.
  for (const auto& [key, value] : j.items()) {
    // A named copy for the lambda: Clang 14 cannot capture a structured binding.
    const std::string& name = key;
    // LayoutIsSound refuses duplicate names, so at most one field matches.
    const auto it = std::find_if(layout.fields.begin(), layout.fields.end(),
                                 [&](const Field& f) { return f.name == name; });
    if (it == layout.fields.end()) {
      error = "unknown field " + key;
      return false;
    }
    if (!FieldFromJson(*it, value, work, error)) return false;
  }
  // Reached only when every member was accepted; only the layout's first size bytes are written
  // back.
  std::copy(work.begin(), work.end(), rec.begin());
  return true;
}

}  // namespace kw::rec
