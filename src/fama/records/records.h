#pragma once
// Every record of the catalogue as a field table, and the operations that work on any
// record by its id: the JSON form, lookup by name, and the stamping before a set.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fama/records/catalogue.h"
#include "fama/records/field_table.h"

namespace kw::rec {

// The field table of a record.
const Layout& LayoutOf(RecordId id);

// The record named as in the catalogue ("VideoCfg"); nothing for an unknown name.
std::optional<RecordId> RecordByName(std::string_view name);

// The record's named fields as JSON (see field_json.h for the form); null when the span
// is shorter than the record.
nlohmann::json ToJson(RecordId id, std::span<const uint8_t> record);

// Writes the fields present in j into record, which holds the record as last read, so
// that reserved bytes and absent fields stay. False with a reason in *error (when given)
// on a bad value; the record is then unchanged.
bool FromJson(RecordId id, const nlohmann::json& j, std::span<uint8_t> record,
              std::string* error = nullptr);

// What a record gets just before it is sent with its set code: a per-channel record
// carries the channel index in its first word (RecCfg at offset 8), RS485Cfg carries 0
// at offset 0. False (nothing written) for a channel outside 0..63 or a short record.
bool PrepareForSet(RecordId id, std::span<uint8_t> record, int chl = 0);

// The channel index a per-channel record carries (the word PrepareForSet writes);
// nothing for a whole-device record or a span shorter than the record.
std::optional<int> RecordChannel(RecordId id, std::span<const uint8_t> record);

}  // namespace kw::rec
