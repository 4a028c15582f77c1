#pragma once
// Reading, writing and the JSON form of any record described by a field table.
//
// JSON form: an object with one member per field. Integers are numbers, flags are
// true/false (numbers 0 and 1 are accepted on input), byte arrays are lower-case hex
// strings, repeated fields are arrays, groups are objects. A text is a string when its
// bytes are valid UTF-8; otherwise it is {"hex": "<bytes in hex>"}, so that texts in
// other encodings survive a round trip byte for byte. Both forms are accepted on input.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "fama/records/field_table.h"

namespace kw::rec {

// The text of a field: its bytes up to the first NUL or the whole width.
std::string_view ReadText(std::span<const uint8_t> rec, std::size_t off, std::size_t width);

// Clears the field and copies at most `width` bytes of text into it.
void WriteText(std::span<uint8_t> rec, std::size_t off, std::size_t width, std::string_view text);

// A text in the JSON form described above, and back. TextFromJson fails (with a
// reason) on anything but a string or a {"hex": ...} object.
nlohmann::json TextToJson(std::string_view bytes);
bool TextFromJson(const nlohmann::json& j, std::string& bytes, std::string& error);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values
// above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// The record's fields as JSON. rec must hold at least layout.size bytes; a shorter span
// gives null.
nlohmann::json LayoutToJson(const Layout& layout, std::span<const uint8_t> rec);

// Writes the fields present in j into rec, leaving every other byte as it was. Unknown
// members, wrong JSON types, values outside a field's range and texts longer than the
// field are refused: the result is false, error names the field, and rec is unchanged.
bool LayoutFromJson(const Layout& layout, const nlohmann::json& j, std::span<uint8_t> rec,
                    std::string& error);

}  // namespace kw::rec
