// The management server's login and configuration requests, byte by byte.
#include "remote/mgr_requests.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fama/text_field.h"

namespace {

using kw::fama::CmdPacket;
using kw::remote::MgrCfgRequest;
using kw::remote::MgrLoginAccepted;
using kw::remote::MgrLoginRequest;

TEST(MgrRequests, LoginCarriesIdCredentialsAndAddresses) {
  const CmdPacket p = MgrLoginRequest(4711, "admin", "secret", {"192.168.1.5", "10.0.0.2"});
  // 1460 bytes: an 8-byte marker and length (1452), then the command header and fields.
  ASSERT_EQ(p.Bytes().size(), 1460u);
  EXPECT_EQ(p.U32(0), 0xAAAAAAAAu);
  EXPECT_EQ(p.U32(4), 1452u);
  EXPECT_EQ(p.U32(8), 0xAAAAAAAAu);
  // Command 1 is login; client id at 16, result 0 at 20, then user at 24 and password at 44 (20
  // bytes each), and the address text at 64 filling the last 1396 bytes.
  EXPECT_EQ(p.U32(12), 1u);
  EXPECT_EQ(p.U32(16), 4711u);
  EXPECT_EQ(p.U32(20), 0u);
  EXPECT_EQ(kw::fama::TextField(p.Bytes(), 24, 20), "admin");
  EXPECT_EQ(kw::fama::TextField(p.Bytes(), 44, 20), "secret");
  EXPECT_EQ(kw::fama::TextField(p.Bytes(), 64, 1396), "192.168.1.5 10.0.0.2");
}

TEST(MgrRequests, LongTextsAreCutToTheirFields) {
  const std::string user(25, 'u'), password(30, 'p');
  // 200 × 15 characters plus 199 joining spaces.
  const std::vector<std::string> many(200, "255.255.255.255");  // 3199 bytes joined
  const CmdPacket p = MgrLoginRequest(1, user, password, many);
  EXPECT_EQ(kw::fama::TextField(p.Bytes(), 24, 20), std::string(20, 'u'));
  EXPECT_EQ(kw::fama::TextField(p.Bytes(), 44, 20), std::string(20, 'p'));
  // Longer texts are cut: user and password fill all 20 bytes, while the address text keeps its
  // last byte as NUL.
  EXPECT_EQ(kw::fama::TextField(p.Bytes(), 64, 1396).size(), 1395u);  // ends in a NUL
  EXPECT_EQ(p.U8(1459), 0);
}

TEST(MgrRequests, ConfigurationRequestAndLoginReply) {
  const CmdPacket cfg = MgrCfgRequest(-2);
  EXPECT_EQ(cfg.U32(12), 2u);
  // -2 taken as an unsigned 32-bit word.
  EXPECT_EQ(cfg.U32(16), 0xFFFFFFFEu);
  EXPECT_EQ(cfg.U32(64), 0u);

  struct Case {
    uint32_t command, result;
    bool ok;
  };
  for (const Case c :
       {Case{1, 1, true}, Case{1, 0x100, true}, Case{1, 0, false}, Case{2, 1, false}}) {
    CmdPacket reply = CmdPacket::Request(c.command, 0);
    reply.PutU32(20, c.result);
    EXPECT_EQ(MgrLoginAccepted(reply), c.ok) << c.command << "/" << c.result;
  }
}

}  // namespace
