/*
 * Converts TSvrCfg records between memory and their serialised form, and also sizes, deep-copies
 * and frees them. Parsing reads through a Cursor that zero-fills past the payload's end and notes
 * when data ran short. Parse, Copy, SerialiseSvrCfg and SvrCfgSize walk the three lists in the
 * same order, and Count treats a non-positive count or a null array as empty. Every array and
 * block comes from calloc and is released by FreeSvrCfg, which ParseSvrCfg and CopySvrCfg call on
 * their own failures.
 */
#include "remote/svr_cfg.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "stream/le_bytes.h"

namespace kw::remote {
namespace {

using L = SvrCfgLayout;

// Reads the payload front to back; past its end every byte reads as 0.
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> b) : b_(b) {}
  std::size_t Left() const { return b_.size() - at_; }
  std::size_t Used() const { return at_; }
  bool Short() const { return short_; }
  // Copies up to n bytes into dst (already zero); marks the read short when fewer were there.
  void Take(void* dst, std::size_t n) {
    const std::size_t k = std::min(n, Left());
    if (k) std::memcpy(dst, b_.data() + at_, k);
    at_ += k;
    if (k < n) short_ = true;
  }
  uint32_t U32() {
    uint8_t v[4] = {};
    Take(v, sizeof v);
    return stream::LoadU32(v, 0);
  }
  // How many of n announced items of the given wire size to make: the ones whose first
  // byte is present.
  std::size_t Trusted(uint32_t n, std::size_t wireSize) {
    // This rounds up, so a cut last item still counts: with 10 bytes left and 12-byte items,
    // present is (10+11)/12 = 1. With 0 bytes left it is 0.
    const std::size_t present = (Left() + wireSize - 1) / wireSize;
    // The INT_MAX cap keeps the count storable in the record's int count fields.
    const std::size_t k = std::min<std::size_t>({n, present, INT_MAX});
    if (k < n) short_ = true;
    return k;
  }

 private:
  std::span<const uint8_t> b_;
  std::size_t at_ = 0;
  bool short_ = false;
};

// The entries of a list that a record really holds.
std::size_t Count(int n, const void* array) {
  return n > 0 && array ? static_cast<std::size_t>(n) : 0;
}

template <class T>
T* Alloc(std::size_t n) {
  return n ? static_cast<T*>(std::calloc(n, sizeof(T))) : nullptr;
}

// Fills out from the payload; false when memory ran out (out then holds what was made).
bool Parse(Cursor& c, TSvrCfg& out) {
  // Each count is cut by Trusted before anything is allocated, so a huge announced count allocates
  // only as many entries as the bytes left could start.
  const std::size_t nA = c.Trusted(c.U32(), L::kEntryA);
  if (nA && !(out.ListA = Alloc<TSvrCfgEntryA>(nA))) return false;
  // The count is set before the loop so that, if a block allocation fails, FreeSvrCfg still finds
  // and frees the blocks already made.
  out.CountA = static_cast<int>(nA);
  for (std::size_t i = 0; i < nA; ++i) {
    TSvrCfgEntryA& e = out.ListA[i];
    c.Take(e.Data, L::kEntryAData);
    // The four bytes after the data are the block flag. Any nonzero value means 888 block bytes
    // follow.
    if (c.U32() == 0) continue;
    if (!(e.Block = Alloc<unsigned char>(L::kBlock))) return false;
    c.Take(e.Block, L::kBlock);
  }
  const std::size_t nB = c.Trusted(c.U32(), L::kEntryB);
  if (nB && !(out.ListB = Alloc<TSvrCfgEntryB>(nB))) return false;
  out.CountB = static_cast<int>(nB);
  for (std::size_t i = 0; i < nB; ++i) c.Take(out.ListB[i].Data, L::kEntryB);
  const std::size_t nC = c.Trusted(c.U32(), L::kEntryCHead);
  if (nC && !(out.ListC = Alloc<TSvrCfgEntryC>(nC))) return false;
  out.CountC = static_cast<int>(nC);
  for (std::size_t i = 0; i < nC; ++i) {
    TSvrCfgEntryC& e = out.ListC[i];
    c.Take(e.Text1, L::kText);
    c.Take(e.Text2, L::kText);
    e.Value = c.U32();
    // The sub-entry count follows Value on the wire and is cut the same way as the list counts.
    const std::size_t n = c.Trusted(c.U32(), L::kSubEntry);
    if (n && !(e.Items = Alloc<TSvrCfgSubEntry>(n))) return false;
    e.Count = static_cast<int>(n);
    for (std::size_t k = 0; k < n; ++k) c.Take(e.Items[k].Data, L::kSubEntry);
  }
  return true;
}

// Copies src's lists into dst (empty); false when memory ran out.
bool Copy(TSvrCfg& dst, const TSvrCfg& src) {
  // Counts are normalised with Count, so a negative count or a null array copies as an empty list.
  const std::size_t nA = Count(src.CountA, src.ListA);
  if (nA && !(dst.ListA = Alloc<TSvrCfgEntryA>(nA))) return false;
  dst.CountA = static_cast<int>(nA);
  for (std::size_t i = 0; i < nA; ++i) {
    std::memcpy(dst.ListA[i].Data, src.ListA[i].Data, L::kEntryAData);
    if (!src.ListA[i].Block) continue;
    if (!(dst.ListA[i].Block = Alloc<unsigned char>(L::kBlock))) return false;
    std::memcpy(dst.ListA[i].Block, src.ListA[i].Block, L::kBlock);
  }
  const std::size_t nB = Count(src.CountB, src.ListB);
  if (nB && !(dst.ListB = Alloc<TSvrCfgEntryB>(nB))) return false;
  dst.CountB = static_cast<int>(nB);
  if (nB) std::memcpy(dst.ListB, src.ListB, nB * sizeof(TSvrCfgEntryB));
  const std::size_t nC = Count(src.CountC, src.ListC);
  if (nC && !(dst.ListC = Alloc<TSvrCfgEntryC>(nC))) return false;
  dst.CountC = static_cast<int>(nC);
  for (std::size_t i = 0; i < nC; ++i) {
    const TSvrCfgEntryC& s = src.ListC[i];
    TSvrCfgEntryC& d = dst.ListC[i];
    // This copies Text1, Text2 and Value together (bytes 0..43). Count and Items are set below, so
    // the source's Items pointer is never shared.
    std::memcpy(&d, &s, offsetof(TSvrCfgEntryC, Count));
    const std::size_t n = Count(s.Count, s.Items);
    if (n && !(d.Items = Alloc<TSvrCfgSubEntry>(n))) return false;
    d.Count = static_cast<int>(n);
    if (n) std::memcpy(d.Items, s.Items, n * sizeof(TSvrCfgSubEntry));
  }
  return true;
}

// Little-endian: 0x01020304 is pushed as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutBytes(std::vector<uint8_t>& out, const void* p, std::size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

}  // namespace

SvrCfgParsed ParseSvrCfg(std::span<const uint8_t> payload, TSvrCfg& out) {
  // Freeing first keeps out's old arrays from leaking. On failure it is freed again, so the caller
  // never keeps a partial record.
  FreeSvrCfg(out);
  Cursor c(payload);
  SvrCfgParsed r;
  r.ok = Parse(c, out);
  if (!r.ok) FreeSvrCfg(out);
  // complete needs both success and no short read. used counts only bytes actually consumed, never
  // beyond the payload.
  r.complete = r.ok && !c.Short();
  r.used = c.Used();
  return r;
}

std::vector<uint8_t> SerialiseSvrCfg(const TSvrCfg& cfg) {
  std::vector<uint8_t> out;
  const std::size_t nA = Count(cfg.CountA, cfg.ListA);
  PutU32(out, static_cast<uint32_t>(nA));
  for (std::size_t i = 0; i < nA; ++i) {
    const TSvrCfgEntryA& e = cfg.ListA[i];
    PutBytes(out, e.Data, L::kEntryAData);
    // Any nonzero flag read by Parse comes back here as 1.
    PutU32(out, e.Block ? 1 : 0);
    if (e.Block) PutBytes(out, e.Block, L::kBlock);
  }
  const std::size_t nB = Count(cfg.CountB, cfg.ListB);
  PutU32(out, static_cast<uint32_t>(nB));
  for (std::size_t i = 0; i < nB; ++i) PutBytes(out, cfg.ListB[i].Data, L::kEntryB);
  const std::size_t nC = Count(cfg.CountC, cfg.ListC);
  PutU32(out, static_cast<uint32_t>(nC));
  for (std::size_t i = 0; i < nC; ++i) {
    const TSvrCfgEntryC& e = cfg.ListC[i];
    PutBytes(out, e.Text1, L::kText);
    PutBytes(out, e.Text2, L::kText);
    PutU32(out, e.Value);
    const std::size_t n = Count(e.Count, e.Items);
    PutU32(out, static_cast<uint32_t>(n));
    for (std::size_t k = 0; k < n; ++k) PutBytes(out, e.Items[k].Data, L::kSubEntry);
  }
  return out;
}

int SvrCfgSize(const TSvrCfg& cfg) {
  // Summed in 64 bits from the three 4-byte counts, so large counts cannot wrap before the INT_MAX
  // clamp. For example, one A entry with a block plus one C entry with two items gives 12 + 172 +
  // 888 + 48 + 24 = 1144.
  uint64_t size = 3 * L::kCount;
  const std::size_t nA = Count(cfg.CountA, cfg.ListA);
  for (std::size_t i = 0; i < nA; ++i) size += L::kEntryA + (cfg.ListA[i].Block ? L::kBlock : 0);
  size += uint64_t{L::kEntryB} * Count(cfg.CountB, cfg.ListB);
  const std::size_t nC = Count(cfg.CountC, cfg.ListC);
  for (std::size_t i = 0; i < nC; ++i)
    size += L::kEntryCHead + L::kSubEntry * Count(cfg.ListC[i].Count, cfg.ListC[i].Items);
  return static_cast<int>(std::min<uint64_t>(size, INT_MAX));
}

bool CopySvrCfg(TSvrCfg& dst, const TSvrCfg& src) {
  // Without this return, freeing dst below would also free src's arrays.
  if (&dst == &src) return true;
  // Building into a fresh record means dst is replaced only once the whole copy succeeded.
  TSvrCfg made{};
  if (!Copy(made, src)) {
    FreeSvrCfg(made);
    FreeSvrCfg(dst);
    return false;
  }
  FreeSvrCfg(dst);
  dst = made;
  return true;
}

void FreeSvrCfg(TSvrCfg& cfg) {
  // Blocks and item arrays are freed before the lists that hold their pointers.
  for (std::size_t i = 0; i < Count(cfg.CountA, cfg.ListA); ++i) std::free(cfg.ListA[i].Block);
  for (std::size_t i = 0; i < Count(cfg.CountC, cfg.ListC); ++i) std::free(cfg.ListC[i].Items);
  std::free(cfg.ListA);
  std::free(cfg.ListB);
  std::free(cfg.ListC);
  // Zeroing leaves null pointers and zero counts, so a later FreeSvrCfg frees nothing.
  cfg = TSvrCfg{};
}

}  // namespace kw::remote
