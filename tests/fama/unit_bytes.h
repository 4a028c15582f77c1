#pragma once
// Builds framed units for the receive tests.
#include <cstdint>
#include <vector>

#include "fama/framing.h"

namespace kw::fama::test {

// marker, length = body size, then a body whose bytes count up from seed.
inline std::vector<uint8_t> MakeUnit(uint32_t marker, std::size_t bodySize, uint8_t seed = 0) {
  std::vector<uint8_t> u(UnitHeadLayout::kSize + bodySize);
  WriteUnitHead(u, {marker, static_cast<uint32_t>(bodySize)});
  for (std::size_t i = 0; i < bodySize; ++i) u[8 + i] = static_cast<uint8_t>(seed + i);
  return u;
}

inline void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

}  // namespace kw::fama::test
