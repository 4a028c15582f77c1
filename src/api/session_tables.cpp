#include "api/session_tables.h"

#include <array>

#include "fama/records/catalogue.h"
#include "stream/le_bytes.h"

namespace kw::api {
namespace {

struct ColorDefault {
  int devType;
  std::string_view model;  // empty: any model
  ColorSet colors;
};

// First match wins: type 14's "Ibis" model comes before its general entry.
constexpr std::array<ColorDefault, 5> kColorDefaults = {{
    {11, "", {85, 150, 0, 150}},
    {12, "", {120, 70, 0, 70}},
    {13, "", {128, 128, 128, 128}},
    {14, "Ibis", {90, 130, 0, 150}},
    {14, "", {95, 113, 0, 225}},
}};

}  // namespace

std::optional<ColorSet> DefaultColors(int devType, std::string_view model) {
  for (const ColorDefault& d : kColorDefaults)
    if (d.devType == devType && (d.model.empty() || d.model == model)) return d.colors;
  return std::nullopt;
}

int CountUserConnections(std::span<const uint8_t> devState) {
  using C = rec::DevStateConnections;
  if (devState.size() < C::kCount + 4) return 0;
  // The count is a signed number: a negative one means the table holds no entries.
  const int32_t n = stream::LoadLE<int32_t>(devState, C::kCount);
  int total = 0;
  for (int32_t i = 0; i < n; ++i) {
    const std::size_t at = C::kFirstEntry + C::kEntrySize * static_cast<std::size_t>(i);
    if (at >= devState.size()) break;
    if (devState[at] == 1) ++total;
  }
  return total;
}

}  // namespace kw::api
