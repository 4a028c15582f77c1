/*
 * Reads one channel's PTZ decoder entry directly from the RS485Cfg copy in a configuration image,
 * without decoding the whole record.
 */
#include "fama/records/ptz_decoder.h"

#include <array>

#include "fama/records/catalogue.h"

namespace kw::rec {

std::optional<PtzDecoder> PtzDecoderOf(const CfgImageCopy& image, int chl) {
  using E = Rs485PtzEntry;
  if (chl < 0 || chl >= E::kEntries) return std::nullopt;
  std::array<uint8_t, E::kEntrySize> entry{};
  // The record's offset in the image, plus the table start, plus one entry size per channel.
  const std::size_t off =
      ImageOffset(RecordId::RS485Cfg) + E::kTable + E::kEntrySize * static_cast<std::size_t>(chl);
  if (!image.Read(off, entry)) return std::nullopt;
  return PtzDecoder{entry[E::kAddress], entry[E::kProtocol], entry[E::kSpeed]};
}

}  // namespace kw::rec
