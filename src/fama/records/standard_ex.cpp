/*
 * Implements the codec and resolution lookups over the name tables. A resolution's picture size is
 * parsed from its name, and the reverse lookup scans those parses. Device types 12 and 13 skip the
 * mask and use a fixed choice list, which both ResolutionChoices and ShownResolution consult.
 */
#include "fama/records/standard_ex.h"

#include <charconv>

namespace kw::rec {
namespace {

struct FixedChoice {
  int devType;
  ResolutionChoice choice;
};

// Here the shown text differs from the stored value's own name. For example, type 12 shows
// P704x576 but stores 4, whose name is P704x288, and type 13 shows P720x576 but stores 2, which is
// P720x288.
constexpr std::array<FixedChoice, 8> kFixedChoices = {{
    {12, {"P704x576", 4}},
    {12, {"P352x288", 5}},
    {12, {"N704x480", 10}},
    {12, {"N352x240", 11}},
    {13, {"P720x576", 2}},
    {13, {"P352x288", 5}},
    {13, {"N720x480", 8}},
    {13, {"N352x240", 11}},
}};

bool UsesFixedChoices(int devType) {
  return devType == 12 || devType == 13;
}

// A whole decimal number, nothing else.
std::optional<int> ParseNumber(std::string_view s) {
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end check matters because from_chars stops at the first non-digit without an error.
  // Without it, "704a" would parse as 704.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string_view VideoTypeName(int value) {
  if (value < 0 || value >= static_cast<int>(kVideoTypeNames.size())) return {};
  return kVideoTypeNames[static_cast<std::size_t>(value)];
}

std::vector<int> OfferedVideoTypes(uint32_t mask) {
  std::vector<int> out;
  for (int v = 0; v < static_cast<int>(kVideoTypeNames.size()); ++v)
    if (mask >> v & 1) out.push_back(v);
  return out;
}

std::string_view StandardExName(int value) {
  if (value < 0 || value >= static_cast<int>(kStandardExNames.size())) return {};
  return kStandardExNames[static_cast<std::size_t>(value)];
}

std::optional<PictureSize> StandardExSize(int value) {
  const std::string_view name = StandardExName(value);
  // For "P720x576", dims is "720x576", which gives 720 and 576. For "StandardExMin", the 'x' of
  // "Ex" is found, but "tandardE" is not a number, so the end markers yield nothing.
  if (name.size() < 2) return std::nullopt;
  const std::string_view dims = name.substr(1);
  const std::size_t x = dims.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto w = ParseNumber(dims.substr(0, x));
  const auto h = ParseNumber(dims.substr(x + 1));
  if (!w || !h) return std::nullopt;
  return PictureSize{*w, *h};
}

int StandardExOfSize(int width, int height) {
  // The first match wins. For example, 352x288 returns 5. Because the scan stops before
  // kStandardExMax, 31 doubles as the "not found" result.
  for (int v = kStandardExMin; v < kStandardExMax; ++v)
    if (StandardExSize(v) == PictureSize{width, height}) return v;
  return kStandardExMax;
}

std::optional<int> TvSystemOf(int value) {
  if (value >= 1 && value <= 6) return 1;
  if (value >= 7 && value <= 12) return 0;
  return std::nullopt;
}

std::vector<ResolutionChoice> ResolutionChoices(int devType, uint64_t mask) {
  std::vector<ResolutionChoice> out;
  if (UsesFixedChoices(devType)) {
    for (const FixedChoice& f : kFixedChoices)
      if (f.devType == devType) out.push_back(f.choice);
    return out;
  }
  // Only the low 32 bits of the mask are tested. Bits 0 and 31 never produce a choice, because
  // their names give no size.
  for (int v = 0; v < 32; ++v)
    if ((mask >> v & 1) && StandardExSize(v)) out.push_back({StandardExName(v), v});
  return out;
}

std::string_view ShownResolution(int devType, int stored) {
  if (UsesFixedChoices(devType))
    for (const FixedChoice& f : kFixedChoices)
      if (f.devType == devType && f.choice.stored == stored) return f.choice.shown;
  return StandardExName(stored);
}

}  // namespace kw::rec
