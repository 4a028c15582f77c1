#pragma once
// The simulated device's configuration image: sensible defaults, seeding from JSON,
// and the user table lookup for logins.
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim_config.h"

namespace kw::sim {

struct SubStreamFormat {
  VideoFormat video;
  int bitRateKbps = 0;  // kilobits of 1024 bits a second
};

struct ImageDefaults {
  int channels = 1;
  int deviceType = 11;
  VideoFormat video;
  std::optional<SubStreamFormat> sub;  // none: the device has no sub-stream
  AudioFormat audio;
  std::vector<SimUser> users;
  uint16_t port = 0;
};

std::vector<uint8_t> BuildDefaultImage(const ImageDefaults& d);

// The resolution value (TStandardEx) of a picture size: the value of that exact size,
// else the smallest named size that holds the picture, else the largest; for the sub-
// stream fields of the video record, which can only name a standard size.
int NearestStandardEx(int width, int height);

// Seeds records into the image. Accepted forms, freely mixed:
//   { "DevInfo": {"name": "cam", ...},                 named fields, as rec::ToJson gives
//     "VideoCfg": [{...channel 0...}, {...channel 1...}],  a list: one item per channel
//     "AudioCfg": {"channel": 1, "hex": "..."},        whole record as raw bytes
//     "patches": [{"offset": 572, "hex": "..."}] }       bytes at image offsets
// Named fields are written over the record as it stands; a list item without a
// "channel" member seeds the channel of its place in the list (raw items: channel 0).
// A record's hex must have the record's size; a patch must stay inside the image.
// false (image unchanged) with *error set on any fault.
bool ApplySeedJson(std::vector<uint8_t>& image, const std::string& text, std::string* error);

// The right level (1..3) of a user in the image's user table, or nothing when the name
// and password match no entry in use.
std::optional<int> LookUpUser(std::span<const uint8_t> image, std::string_view name,
                              std::string_view password);

// Hex digits (white space between them allowed) as bytes; false on anything else.
bool ParseHex(const std::string& hex, std::vector<uint8_t>& out);

// A seed entry: an object with an unsigned number under `key` and bytes under "hex".
// Nothing for anything else.
struct HexEntry {
  uint64_t number = 0;
  std::vector<uint8_t> bytes;
};
std::optional<HexEntry> ParseHexEntry(const nlohmann::json& entry, const char* key);

// Applies the seed file at path (when one is named), then the seed text (when there is
// some), each with apply; false at the first fault, with *error saying where and why.
bool ApplySeeds(const std::string& path, const std::string& text,
                const std::function<bool(const std::string& json, std::string* error)>& apply,
                std::string* error);

// Local wall-clock time as seconds since 1970 (no time-zone shift on the wire).
int64_t LocalNowSeconds();

}  // namespace kw::sim
