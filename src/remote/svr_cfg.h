#pragma once
// The management server's configuration record TSvrCfg: its serialised form (the
// payload of the 0x99999999 packet) and the functions that make, measure, copy and
// release records. The arrays and blocks of a record are allocated here with calloc and
// released here only.
//
// Serialised form (little-endian):
//   uint32 nA, then nA times: 172 bytes of a first-list entry; when its bytes 168..171
//     are not 0, the next 888 bytes are the entry's block
//   uint32 nB, then nB times 260 bytes
//   uint32 nC, then nC times: text 20, text 20, uint32 value, uint32 n, n times 12 bytes
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kwsdk/kwsdk.h"

namespace kw::remote {

struct SvrCfgLayout {
  static constexpr std::size_t kEntryA = 172;  // a first-list entry on the wire
  static constexpr std::size_t kEntryAData = 168;
  static constexpr std::size_t kBlock = 888;
  static constexpr std::size_t kEntryB = 260;
  static constexpr std::size_t kEntryCHead = 48;  // a third-list entry without sub-entries
  static constexpr std::size_t kText = 20;
  static constexpr std::size_t kSubEntry = 12;
  static constexpr std::size_t kCount = 4;
};

// The record's in-memory layout is part of the C interface (native pointers).
static_assert(sizeof(TSvrCfgEntryA) == 176 && offsetof(TSvrCfgEntryA, Block) == 168);
static_assert(sizeof(TSvrCfgEntryB) == SvrCfgLayout::kEntryB);
static_assert(sizeof(TSvrCfgSubEntry) == SvrCfgLayout::kSubEntry);
static_assert(sizeof(TSvrCfgEntryC) == 56 && offsetof(TSvrCfgEntryC, Text2) == 20 &&
              offsetof(TSvrCfgEntryC, Value) == 40 && offsetof(TSvrCfgEntryC, Count) == 44 &&
              offsetof(TSvrCfgEntryC, Items) == 48);
static_assert(sizeof(TSvrCfg) == 48 && offsetof(TSvrCfg, ListA) == 8 &&
              offsetof(TSvrCfg, CountB) == 16 && offsetof(TSvrCfg, ListB) == 24 &&
              offsetof(TSvrCfg, CountC) == 32 && offsetof(TSvrCfg, ListC) == 40);

struct SvrCfgParsed {
  bool ok = false;        // the record was made (false only when memory ran out)
  bool complete = false;  // every announced entry was present in full
  std::size_t used = 0;   // payload bytes read
};

// Parses payload into out, which is released first. A payload shorter than announced
// leaves the rest zero: a count is cut to the entries whose first byte is present (a
// cut entry is kept, zero-filled past the payload's end), so no count makes the record
// larger than a small multiple of the payload.
SvrCfgParsed ParseSvrCfg(std::span<const uint8_t> payload, TSvrCfg& out);

// The serialised form of cfg (the block flag of an entry with a block is written as 1).
std::vector<uint8_t> SerialiseSvrCfg(const TSvrCfg& cfg);

// The size of cfg's serialised form; a negative count, or a count whose array is NULL,
// counts as 0; sizes beyond INT_MAX give INT_MAX.
int SvrCfgSize(const TSvrCfg& cfg);

// Deep copy of src into dst; what dst held is released. False (dst left empty) when
// memory ran out.
bool CopySvrCfg(TSvrCfg& dst, const TSvrCfg& src);

// Releases every block and array of cfg and sets it to zero.
void FreeSvrCfg(TSvrCfg& cfg);

// A record released when the holder goes.
class SvrCfgHolder {
 public:
  SvrCfgHolder() = default;
  ~SvrCfgHolder() { FreeSvrCfg(cfg_); }
  SvrCfgHolder(const SvrCfgHolder&) = delete;
  SvrCfgHolder& operator=(const SvrCfgHolder&) = delete;
  TSvrCfg& Get() { return cfg_; }
  const TSvrCfg& Get() const { return cfg_; }

 private:
  TSvrCfg cfg_{};
};

}  // namespace kw::remote
