// The record stream reader fed arbitrary bytes in arbitrary reads. Every frame handed
// out is a whole video or audio unit of more than 24 bytes whose length is its own; and
// when neither run had to resynchronise, the frames do not depend on the reads' sizes.
//
// Input: one byte that sets the read size (1 to 256), then the stream.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_ops.h"
#include "remote/rec_stream_reader.h"
#include "stream/le_bytes.h"

namespace {

using Frames = std::vector<std::vector<uint8_t>>;

Frames Run(std::span<const uint8_t> stream, std::size_t piece, uint64_t& resyncs) {
  kw::remote::RecStreamReader reader;
  Frames frames;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    reader.Feed(stream.subspan(at, std::min(piece, stream.size() - at)),
                [&](std::span<const uint8_t> f) {
                  kw::fuzz::Check(f.size() > 24);
                  const uint32_t marker = kw::stream::LoadU32(f, 0);
                  kw::fuzz::Check(marker == 0xBBBBBBBBu || marker == 0xCCCCCCCCu);
                  kw::fuzz::Check(kw::stream::LoadU32(f, 4) + 8 == f.size());
                  kw::fuzz::Check(f.size() <= 8 + kw::remote::RecStreamReader::kMaxLength);
                  frames.emplace_back(f.begin(), f.end());
                });
  }
  resyncs = reader.Resyncs();
  kw::fuzz::Check(reader.Frames() == frames.size());
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = std::size_t{data[0]} + 1;
  const std::span<const uint8_t> stream(data + 1, size - 1);
  uint64_t resyncsSplit = 0, resyncsWhole = 0;
  const Frames split = Run(stream, piece, resyncsSplit);
  const Frames whole = Run(stream, stream.size() + 1, resyncsWhole);
  if (resyncsSplit == 0 && resyncsWhole == 0) kw::fuzz::Check(split == whole);
  return 0;
}
