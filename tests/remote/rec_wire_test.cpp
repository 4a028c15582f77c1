// The record server's wire units: the file entry, the search reply's count rules and
// the requests' fields.
#include <gtest/gtest.h>

#include "kwsdk/kwsdk.h"
#include "remote/rec_file_entry.h"
#include "remote/rec_file_request.h"
#include "remote/rec_login.h"
#include "remote/rec_play_ctrl.h"
#include "remote/rec_search.h"

namespace kw::remote {
namespace {

TEST(RecWire, FileEntryKeepsAllEightyBytes) {
  std::array<uint8_t, 80> wire{};
  // Every byte differs (wire[i] = i + 1), so each field shows where it was read from: startTime is
  // bytes 68 to 71 read low byte first (69 to 72), endTime 72 to 75, size 76 to 79.
  for (std::size_t i = 0; i < wire.size(); ++i) wire[i] = static_cast<uint8_t>(i + 1);
  const auto e = RecFileEntry::Read(wire);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->startTime, 0x48474645);
  EXPECT_EQ(e->endTime, 0x4C4B4A49);
  EXPECT_EQ(e->size, 0x504F4E4Du);
  EXPECT_EQ(e->Name().size(), 64u);  // no NUL: the whole field
  std::array<uint8_t, 80> back{};
  // Writing back must reproduce all 80 bytes, including bytes 64 to 67, which the test never reads
  // by name.
  ASSERT_TRUE(e->Write(back));
  EXPECT_EQ(back, wire);
  // One byte short and Read gives nothing.
  EXPECT_FALSE(RecFileEntry::Read(std::span(wire).first(79)));
}

TEST(RecWire, EntryNamesMustFitWithTheirNul) {
  // The name field is 64 bytes and must end in a NUL, so 63 characters is the most a name may
  // have.
  EXPECT_TRUE(RecFileEntry::Named(std::string(63, 'a')));
  EXPECT_FALSE(RecFileEntry::Named(std::string(64, 'a')));
  const auto e = RecFileEntry::Named("/ch0/a.ra2");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Name(), "/ch0/a.ra2");
  // A freshly named entry reports Recording.
  EXPECT_TRUE(e->Recording());
}

TEST(RecWire, SearchReplyCountIsNeverTakenBeyondThePacket) {
  struct Case {
    int32_t count;
    std::size_t taken;
  };
  // The count field is clamped to the 17 entries actually packed: a larger count gives 17, and a
  // negative one, even INT32_MIN, gives 0.
  const Case cases[] = {{0, 0}, {3, 3}, {17, 17}, {18, 17}, {1000000, 17}, {-1, 0}, {INT32_MIN, 0}};
  std::vector<RecFileEntry> list(17);
  // Each entry's size is its index, so the loop below also checks that entries come back in order
  // from their own slots.
  for (std::size_t i = 0; i < list.size(); ++i) list[i].size = static_cast<uint32_t>(i);
  for (const Case& c : cases) {
    // Build writes the count field apart from the list, which is how a count can disagree with the
    // entries in the packet.
    const fama::CmdPacket p = RecSearchReply::Build(40, c.count, list);
    const auto entries = RecSearchReply::Entries(p);
    ASSERT_EQ(entries.size(), c.taken) << c.count;
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].size, i);
  }
}

TEST(RecWire, FirstSearchReplyNeedsItsCommandAndStatusOne) {
  fama::CmdPacket p = RecSearchReply::Build(5, 0, {});
  // FirstTotal returns Build's first argument only while the status is 1 and the command is the
  // reply's own; status 0, or command 1010, makes it empty.
  EXPECT_EQ(RecSearchReply::FirstTotal(p), 5);
  p.PutU32(RecSearchLayout::kStatus, 0);
  EXPECT_FALSE(RecSearchReply::FirstTotal(p));
  p.PutU32(RecSearchLayout::kStatus, 1);
  p.PutU32(fama::CmdPacketLayout::kCommand, 1010);
  EXPECT_FALSE(RecSearchReply::FirstTotal(p));
}

TEST(RecWire, RequestsCarryTheirFieldsAtTheirOffsets) {
  // User, password and local address sit at bytes 24, 44 and 64, 20 bytes apart.
  const auto login = RecLoginRequest{"admin", "pw", "10.0.0.9"}.Build();
  ASSERT_TRUE(login);
  const auto b = login->Bytes();
  EXPECT_EQ(login->Command(), 1001u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[24])), "admin");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[44])), "pw");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[64])), "10.0.0.9");
  // A 20-character password is refused, so Build returns nothing.
  EXPECT_FALSE((RecLoginRequest{"admin", std::string(20, 'p'), ""}.Build()));

  // The two single-byte fields sit at 44 and 45, and the two 32-bit fields at 48 and 52; -5 comes
  // back intact through a signed cast.
  const auto search = RecSearchRequest{7, "10.0.0.9", 3, 2, 100, -5}.Build();
  ASSERT_TRUE(search);
  EXPECT_EQ(search->Session(), 7u);
  EXPECT_EQ(search->U8(44), 3);
  EXPECT_EQ(search->U8(45), 2);
  EXPECT_EQ(search->U32(48), 100u);
  EXPECT_EQ(static_cast<int32_t>(search->U32(52)), -5);

  auto entry = *RecFileEntry::Named("/ch1/x.ra2");
  // An open request carries the entry's name at byte 56, and Parse reads back the same name field.
  const fama::CmdPacket open = RecFileRequest{rec::kOpen, 9, entry.name}.Build();
  EXPECT_EQ(open.Command(), 1052u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&open.Bytes()[56])), "/ch1/x.ra2");
  EXPECT_EQ(RecFileRequest::Parse(open).name, entry.name);

  // The play code goes at byte 24 (PS_DragPos reads as 8), the speed at 28 and the position at 32.
  const fama::CmdPacket ctl = RecPlayCtrl{9, PS_DragPos, 4, 123456}.Build();
  EXPECT_EQ(ctl.Command(), 1017u);
  EXPECT_EQ(ctl.U32(24), 8u);
  EXPECT_EQ(ctl.U32(28), 4u);
  EXPECT_EQ(ctl.U32(32), 123456u);
}

}  // namespace
}  // namespace kw::remote
