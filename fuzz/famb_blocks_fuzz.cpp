// The twelve configuration blocks of a family-B device, converted into the records and
// back.
//
// Input: the bytes of the twelve blocks one after the other in read order (3112 bytes;
// a shorter input leaves the rest 0, a longer one is cut). The blocks are read into an
// image as at connect (both corrections and the conversion), then written back. Checks:
// the write leaves every carried range, the read-only version texts and TC2Extra as
// read; writing the same image again changes nothing; and blocks the library has
// written read and write back to themselves without any correction.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "famb/block_table.h"
#include "famb/cfg_convert.h"
#include "play/cfg_image_copy.h"

namespace {

using namespace kw::famb;

// Aborts, naming the check, when it does not hold.
void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "famb_blocks: %s\n", what);
  std::abort();
}

void CheckCarriedKept(const DeviceBlocks& read, const DeviceBlocks& written) {
  for (const BlockInfo& b : kBlockTable) {
    const auto before = read.Block(b.id);
    const auto after = written.Block(b.id);
    ForEachCarried(*b.layout, 0, [&](std::size_t off, std::size_t len) {
      Check(std::equal(after.begin() + off, after.begin() + off + len, before.begin() + off),
            "a carried range changed");
    });
  }
  Check(written.extra == read.extra, "TC2Extra changed");
  Check(std::equal(written.net.begin() + TC2Net::kSoftwareVersion, written.net.end(),
                   read.net.begin() + TC2Net::kSoftwareVersion),
        "a version text changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> in(data, size);
  DeviceBlocks blocks;
  std::size_t at = 0;
  for (const BlockInfo& b : kBlockTable) {
    const auto bytes = blocks.Block(b.id);
    const std::size_t n = at < in.size() ? std::min(bytes.size(), in.size() - at) : 0;
    std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(at), n, bytes.begin());
    at += bytes.size();
  }

  // Connect, in the session's order: TC2Encode corrected as soon as it is read, then the
  // conversion, then the motion check.
  std::vector<uint8_t> image(kw::kCfgImageSize, 0);
  CorrectEncode(blocks);
  BlocksToRecords(blocks, image);
  CorrectMotionArea(blocks, image);
  const DeviceBlocks read = blocks;

  // A set: every block rewritten from the records.
  const BlocksWritten first = RecordsToBlocks(image, blocks);
  Check(first.usersLeftOut >= 0 && first.usersLeftOut <= 19, "users left out");
  CheckCarriedKept(read, blocks);

  // Writing the same records again gives the same blocks and image.
  const DeviceBlocks written = blocks;
  const std::vector<uint8_t> imageWritten = image;
  RecordsToBlocks(image, blocks);
  Check(blocks == written && image == imageWritten, "a second write changed something");

  // The device now holds what the library wrote: reading it needs no correction, and
  // writing it back gives the same blocks.
  std::vector<uint8_t> again(kw::kCfgImageSize, 0);
  Check(!BlocksToRecords(blocks, again), "written schedules corrected");
  Check(!CorrectEncode(blocks), "written TC2Encode corrected");
  RecordsToBlocks(again, blocks);
  Check(blocks == written, "written blocks did not read and write back the same");
  return 0;
}
