#pragma once
// Builds the full configuration block a device sends for command 1081 from its
// 44528-byte configuration image. The default builder here lays the records out one
// after another; it is meant to give way to the records library's builder once that
// can be linked.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kw::sim {

class ConfigBlockBuilder {
 public:
  virtual ~ConfigBlockBuilder() = default;
  // The block of the given length (3048, 4140 or 5216); empty for any other length or
  // an image of the wrong size.
  virtual std::vector<uint8_t> Build(std::span<const uint8_t> image, uint32_t length) const = 0;
};

// 3048: one channel, 4140: four channels, both without WifiCfg and the storage and
// service records; 5216: one channel with every record in image order.
class SequentialConfigBlockBuilder final : public ConfigBlockBuilder {
 public:
  std::vector<uint8_t> Build(std::span<const uint8_t> image, uint32_t length) const override;
};

std::shared_ptr<const ConfigBlockBuilder> DefaultConfigBlockBuilder();

}  // namespace kw::sim
