/*
 * Maps a BlockId to a span over the matching byte array of a DeviceBlocks. One template serves
 * both the const and the non-const Block overloads.
 */
#include "famb/block_table.h"

#include <type_traits>

namespace kw::famb {

namespace {

// The span's element type is deduced from d.net[0]: uint8_t for a mutable d, const uint8_t for a
// const one. Its length is the array's size, so Motion gives 464 bytes.
template <class Blocks>
auto BlockOf(Blocks& d, BlockId id) {
  using Span = std::span<std::remove_reference_t<decltype(d.net[0])>>;
  switch (id) {
    case BlockId::Net:
      return Span(d.net);
    case BlockId::Pppoe:
      return Span(d.pppoe);
    case BlockId::Users:
      return Span(d.users);
    case BlockId::Encode:
      return Span(d.encode);
    case BlockId::Osd:
      return Span(d.osd);
    case BlockId::Color:
      return Span(d.color);
    case BlockId::AudioIn:
      return Span(d.audioIn);
    case BlockId::Motion:
      return Span(d.motion);
    case BlockId::Mask:
      return Span(d.mask);
    case BlockId::Serial:
      return Span(d.serial);
    case BlockId::AlarmIn:
      return Span(d.alarmIn);
    case BlockId::Extra:
      return Span(d.extra);
  }
  // An id that matches none of the enumerators, such as one produced by a cast, leaves the switch
  // and yields an empty span.
  return Span();
}

}  // namespace

std::span<uint8_t> DeviceBlocks::Block(BlockId id) {
  return BlockOf(*this, id);
}
std::span<const uint8_t> DeviceBlocks::Block(BlockId id) const {
  return BlockOf(*this, id);
}

}  // namespace kw::famb
