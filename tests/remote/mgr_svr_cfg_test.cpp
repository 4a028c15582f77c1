// The configuration record: its serialised size, parsing (also of short and hostile
// payloads), deep copy and release, through the exported functions where they exist.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "kwsdk/kwsdk.h"
#include "remote/mgr_bytes.h"
#include "remote/svr_cfg.h"

namespace {

using kw::remote::ParseSvrCfg;
using kw::remote::SerialiseSvrCfg;
using kw::remote::SvrCfgHolder;
using kw::test::Bytes;
using kw::test::Cat;
using kw::test::CfgBuilder;
using kw::test::Pattern;
using kw::test::U32;

// Two first-list entries (the first with its block), two second-list entries, and a
// third-list entry with two sub-entries and one without any.
void Sample(TSvrCfg& c) {
  CfgBuilder::AddA(c, 10, true);
  CfgBuilder::AddA(c, 20, false);
  CfgBuilder::AddB(c, 30);
  CfgBuilder::AddB(c, 40);
  CfgBuilder::AddC(c, "north", "gate", 77, 2, 50);
  CfgBuilder::AddC(c, "south", "", 0xFFFFFFFF, 0, 60);
}
constexpr int kSampleSize = 4 + (172 + 888) + 172 + 4 + 2 * 260 + 4 + (48 + 24) + 48;

TEST(MgrSvrCfg, SizeOfTheSmallExampleIs256) {
  TSvrCfg c{};
  CfgBuilder::AddA(c, 1, false);
  CfgBuilder::AddC(c, "a", "b", 1, 2, 3);
  EXPECT_EQ(KwMgr_GetSvrCfgSize(&c), 256);
  EXPECT_EQ(SerialiseSvrCfg(c).size(), 256u);
  EXPECT_EQ(KwMgr_FreeSvrCfg(&c), 1);
  EXPECT_EQ(c.CountA, 0);
  EXPECT_EQ(c.ListA, nullptr);
  EXPECT_EQ(c.CountC, 0);
  EXPECT_EQ(KwMgr_GetSvrCfgSize(&c), 12);
}

TEST(MgrSvrCfg, ParseGivesBackWhatWasSerialised) {
  SvrCfgHolder src;
  Sample(src.Get());
  const Bytes wire = SerialiseSvrCfg(src.Get());
  ASSERT_EQ(static_cast<int>(wire.size()), kSampleSize);
  ASSERT_EQ(KwMgr_GetSvrCfgSize(&src.Get()), kSampleSize);

  SvrCfgHolder got;
  const auto r = ParseSvrCfg(wire, got.Get());
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(r.used, wire.size());
  const TSvrCfg& g = got.Get();
  ASSERT_EQ(g.CountA, 2);
  ASSERT_NE(g.ListA[0].Block, nullptr);  // bytes 168..171 not 0: the 888-byte block followed
  EXPECT_EQ(g.ListA[1].Block, nullptr);
  EXPECT_EQ(0, std::memcmp(g.ListA[0].Block, src.Get().ListA[0].Block, 888));
  EXPECT_EQ(0, std::memcmp(g.ListA[1].Data, src.Get().ListA[1].Data, 168));
  ASSERT_EQ(g.CountB, 2);
  EXPECT_EQ(0, std::memcmp(g.ListB[1].Data, src.Get().ListB[1].Data, 260));
  ASSERT_EQ(g.CountC, 2);
  EXPECT_STREQ(g.ListC[0].Text1, "north");
  EXPECT_STREQ(g.ListC[0].Text2, "gate");
  EXPECT_EQ(g.ListC[0].Value, 77u);
  ASSERT_EQ(g.ListC[0].Count, 2);
  EXPECT_EQ(0, std::memcmp(g.ListC[0].Items, src.Get().ListC[0].Items, 24));
  EXPECT_EQ(g.ListC[1].Count, 0);
  EXPECT_EQ(g.ListC[1].Items, nullptr);
  EXPECT_EQ(g.ListC[1].Value, 0xFFFFFFFFu);
  EXPECT_EQ(SerialiseSvrCfg(g), wire);
}

TEST(MgrSvrCfg, ACopySurvivesTheSourcesRelease) {
  TSvrCfg src{};
  Sample(src);
  const Bytes wire = SerialiseSvrCfg(src);
  TSvrCfg copy{};
  ASSERT_EQ(KwMgr_CopySvrCfg(&copy, &src), 1);
  EXPECT_NE(copy.ListA[0].Block, src.ListA[0].Block);  // deep: a block of its own
  EXPECT_NE(copy.ListC[0].Items, src.ListC[0].Items);
  ASSERT_EQ(KwMgr_FreeSvrCfg(&src), 1);
  EXPECT_EQ(SerialiseSvrCfg(copy), wire);

  // A record made by the library is replaced, not added to.
  TSvrCfg small{};
  CfgBuilder::AddB(small, 5);
  ASSERT_EQ(KwMgr_CopySvrCfg(&copy, &small), 1);
  EXPECT_EQ(copy.CountA, 0);
  EXPECT_EQ(copy.ListA, nullptr);
  EXPECT_EQ(SerialiseSvrCfg(copy), SerialiseSvrCfg(small));
  KwMgr_FreeSvrCfg(&small);
  KwMgr_FreeSvrCfg(&copy);
  EXPECT_EQ(KwMgr_FreeSvrCfg(&copy), 1);  // a released record may be released again
}

TEST(MgrSvrCfg, NullPointersGiveZero) {
  TSvrCfg c{};
  EXPECT_EQ(KwMgr_CopySvrCfg(nullptr, &c), 0);
  EXPECT_EQ(KwMgr_CopySvrCfg(&c, nullptr), 0);
  EXPECT_EQ(KwMgr_GetSvrCfgSize(nullptr), 0);
  EXPECT_EQ(KwMgr_FreeSvrCfg(nullptr), 0);
}

// A payload shorter than announced: what is there is kept, the rest is zero, and no
// count goes past the entries whose bytes began.
TEST(MgrSvrCfg, ShortPayloadsLeaveTheRestZero) {
  SvrCfgHolder src;
  Sample(src.Get());
  const Bytes wire = SerialiseSvrCfg(src.Get());
  struct Cut {
    std::size_t at;
    int a, b, c;          // counts expected
    bool block;           // the first entry has its block
    std::size_t blockAt;  // bytes of that block present
  };
  const Cut cuts[] = {
      {0, 0, 0, 0, false, 0},
      {3, 0, 0, 0, false, 0},        // the count itself cut
      {4 + 100, 1, 0, 0, false, 0},  // in the first entry's data
      {4 + 170, 1, 0, 0, true, 0},   // in its block flag: the flag bytes present say "block"
      // in the block: the bytes present could begin both entries, so both are made
      {4 + 172 + 500, 2, 0, 0, true, 500},
      {4 + 1060 + 1, 2, 0, 0, true, 888},  // one byte of the second entry
      {4 + 1232 + 4 + 261, 2, 2, 0, true, 888},
      {wire.size() - 1, 2, 2, 2, true, 888},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut.at));
    SvrCfgHolder got;
    const auto r = ParseSvrCfg(std::span(wire.data(), cut.at), got.Get());
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.used, cut.at);
    const TSvrCfg& g = got.Get();
    EXPECT_EQ(g.CountA, cut.a);
    EXPECT_EQ(g.CountB, cut.b);
    EXPECT_EQ(g.CountC, cut.c);
    if (cut.a > 0) {
      ASSERT_EQ(g.ListA[0].Block != nullptr, cut.block);
      if (cut.block) {
        EXPECT_EQ(0, std::memcmp(g.ListA[0].Block, src.Get().ListA[0].Block, cut.blockAt));
        EXPECT_EQ(Bytes(g.ListA[0].Block + cut.blockAt, g.ListA[0].Block + 888),
                  Bytes(888 - cut.blockAt, 0));
      }
    }
    if (cut.at == 4 + 100) {
      EXPECT_EQ(0, std::memcmp(g.ListA[0].Data, src.Get().ListA[0].Data, 100));
      EXPECT_EQ(Bytes(g.ListA[0].Data + 100, g.ListA[0].Data + 168), Bytes(68, 0));
    }
    if (cut.c > 0) {
      EXPECT_EQ(g.ListC[0].Count, 2);
    }
  }
}

// Counts are never trusted beyond the bytes present: a hostile count makes no more
// entries than the payload could begin.
TEST(MgrSvrCfg, HostileCountsAllocateNoMoreThanThePayloadHolds) {
  struct Case {
    const char* name;
    Bytes payload;
    int a, b, c, subs;
  };
  const Case cases[] = {
      {"2^31-1 first-list entries in 10 bytes", Cat({U32(0x7FFFFFFF), Pattern(10, 1)}), 1, 0, 0,
       -1},
      {"4G second-list entries in 600 bytes", Cat({U32(0), U32(0xFFFFFFFF), Bytes(600, 0)}), 0, 3,
       0, -1},
      {"4G third-list entries, 4G sub-entries",
       Cat({U32(0), U32(0), U32(0xFFFFFFFF), Bytes(40, 0), U32(1), U32(0xFFFFFFFF), Bytes(25, 1)}),
       0, 0, 2, 3},
      {"a full 64 KiB of first-list entries", Cat({U32(0xFFFFFFFF), Bytes(65531, 0)}), 381, 0, 0,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SvrCfgHolder got;
    const auto r = ParseSvrCfg(c.payload, got.Get());
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(got.Get().CountA, c.a);
    EXPECT_EQ(got.Get().CountB, c.b);
    EXPECT_EQ(got.Get().CountC, c.c);
    if (c.subs >= 0) {
      EXPECT_EQ(got.Get().ListC[0].Count, c.subs);
    }
  }
}

}  // namespace
