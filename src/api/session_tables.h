#pragma once
// Small decisions of the session interface: the factory colours by device type and the
// count of user connections in a DevState record.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kw::api {

struct ColorSet {
  uint8_t brightness, contrast, hue, saturation;
};

// Factory colours of a device type (the model name tells the two kinds of type 14);
// nothing for a type without defaults.
std::optional<ColorSet> DefaultColors(int devType, std::string_view model);

// Connection entries, among the first as many as the record's count says, whose state
// byte is 1. The count is capped at the entries that fit in the record.
int CountUserConnections(std::span<const uint8_t> devState);

}  // namespace kw::api
