#pragma once
// Byte builders for the management server tests: little-endian words, packets, and a
// small configuration record made field by field.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "kwsdk/kwsdk.h"

namespace kw::test {

using Bytes = std::vector<uint8_t>;

inline Bytes U32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Pattern(std::size_t n, int seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// marker, length of payload, payload.
inline Bytes Packet(uint32_t marker, const Bytes& payload) {
  return Cat({U32(marker), U32(static_cast<uint32_t>(payload.size())), payload});
}

// Builds a record entry by entry with calloc'ed arrays, as the library's own records are
// (KwMgr_FreeSvrCfg releases it).
struct CfgBuilder {
  // One first-list entry of patterned data; with a patterned block when block is set.
  static void AddA(TSvrCfg& c, int seed, bool block) {
    c.ListA =
        static_cast<TSvrCfgEntryA*>(std::realloc(c.ListA, (c.CountA + 1) * sizeof(TSvrCfgEntryA)));
    TSvrCfgEntryA& e = c.ListA[c.CountA++];
    std::memset(&e, 0, sizeof e);
    const Bytes d = Pattern(sizeof e.Data, seed);
    std::memcpy(e.Data, d.data(), d.size());
    if (block) {
      e.Block = static_cast<unsigned char*>(std::malloc(888));
      const Bytes b = Pattern(888, seed + 1);
      std::memcpy(e.Block, b.data(), b.size());
    }
  }
  static void AddB(TSvrCfg& c, int seed) {
    c.ListB =
        static_cast<TSvrCfgEntryB*>(std::realloc(c.ListB, (c.CountB + 1) * sizeof(TSvrCfgEntryB)));
    const Bytes d = Pattern(260, seed);
    std::memcpy(c.ListB[c.CountB++].Data, d.data(), d.size());
  }
  static void AddC(TSvrCfg& c, const char* t1, const char* t2, unsigned value, int items,
                   int seed) {
    c.ListC =
        static_cast<TSvrCfgEntryC*>(std::realloc(c.ListC, (c.CountC + 1) * sizeof(TSvrCfgEntryC)));
    TSvrCfgEntryC& e = c.ListC[c.CountC++];
    std::memset(&e, 0, sizeof e);
    std::strncpy(e.Text1, t1, sizeof e.Text1);
    std::strncpy(e.Text2, t2, sizeof e.Text2);
    e.Value = value;
    if (items > 0) {
      e.Items = static_cast<TSvrCfgSubEntry*>(std::calloc(static_cast<std::size_t>(items), 12));
      e.Count = items;
      for (int i = 0; i < items; ++i) {
        const Bytes d = Pattern(12, seed + i);
        std::memcpy(e.Items[i].Data, d.data(), d.size());
      }
    }
  }
};

}  // namespace kw::test
