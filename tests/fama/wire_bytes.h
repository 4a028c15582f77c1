#pragma once
// Expected packets written as (offset, bytes) rows; every byte not named is 0.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kw::fama::test {

struct Row {
  std::size_t offset;
  std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> Expand(std::size_t size, std::initializer_list<Row> rows) {
  std::vector<uint8_t> out(size, 0);
  for (const Row& r : rows)
    for (std::size_t i = 0; i < r.bytes.size(); ++i) out.at(r.offset + i) = r.bytes[i];
  return out;
}

}  // namespace kw::fama::test
