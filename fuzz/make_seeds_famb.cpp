// Writes the seed corpus of the famb_blocks fuzz target: all-zero blocks, the blocks of a
// plausible device, and the same device reporting what the read corrects (offset 24 of
// TC2Encode above 25, motion on without an area, schedules on other day codes). Run by
// hand: make_seeds_famb <fuzz/corpus folder>.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "famb/cfg_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace kw::famb;

void Put(const fs::path& root, const std::string& name, const DeviceBlocks& d) {
  std::vector<uint8_t> bytes;
  for (const BlockInfo& b : kBlockTable) {
    const auto block = d.Block(b.id);
    bytes.insert(bytes.end(), block.begin(), block.end());
  }
  const fs::path dir = root / "famb_blocks";
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::printf("famb_blocks/%s: %zu bytes\n", name.c_str(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds_famb <corpus folder>\n");
    return 2;
  }
  const fs::path root = argv[1];
  Put(root, "zeros", DeviceBlocks{});
  DeviceBlocks device = test::PlausibleDevice();
  Put(root, "device", device);
  test::PutI32(device.encode, TC2Encode::kLimited, 30);
  test::PutU16(device.motion, TC2Motion::kBottom, 0);
  device.motion[TC2Motion::kSchedules + 4] = 3;
  device.alarmIn[TC2AlarmIn::kDayCode] = 11;
  Put(root, "device_corrected", device);
  return 0;
}
