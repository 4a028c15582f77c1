// The JSON form of every record: round trips that keep reserved bytes, texts that are
// not UTF-8, and refusal of bad values without touching the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <vector>

#include "fama/records/field_json.h"
#include "fama/records/records.h"

namespace kw::rec {
namespace {

using nlohmann::json;

// Calls fn for every value of every field of a layout, groups included, with its offset
// in the record.
void ForEachValue(const Layout& layout, std::size_t base,
                  const std::function<void(const Field&, std::size_t)>& fn) {
  // Recursion carries the base offset down. A group's copy i starts at base + offset + i * stride,
  // and each member adds its own offset to that. A member at offset 7 in a group at 12 with stride
  // 8 lands at 12 + 8i + 7.
  for (const Field& f : layout.fields)
    for (std::size_t i = 0; i < f.count; ++i) {
      const std::size_t at = base + f.offset + i * f.stride;
      // Only leaf values reach fn and a group itself is never passed, so each scalar, text or byte
      // span is visited once.
      if (f.type == FieldType::kGroup)
        ForEachValue(*f.group, at, fn);
      else
        fn(f, at);
    }
}

// A record with random reserved bytes and a valid random value in every field. Texts
// are sometimes full width (no NUL) and sometimes bytes that are not UTF-8.
std::vector<uint8_t> RandomRecord(RecordId id, std::mt19937& rng) {
  // Every byte starts random, so reserved bytes that no field covers hold arbitrary values that
  // the round trip must give back unchanged.
  std::vector<uint8_t> r(Info(id).size);
  for (auto& b : r) b = static_cast<uint8_t>(rng());
  ForEachValue(LayoutOf(id), 0, [&](const Field& f, std::size_t at) {
    // pick maps a random number into the inclusive range lo..hi by modulo. The span is computed in
    // int64_t before the cast, so 0..255 gives 256 choices.
    const auto pick = [&](int64_t lo, int64_t hi) {
      return lo + static_cast<int64_t>(rng() % static_cast<uint64_t>(hi - lo + 1));
    };
    switch (f.type) {
      case FieldType::kText: {
        // A terminated text must keep room for its NUL, so its length reaches at most width - 1.
        // An unterminated one may fill the whole width with no NUL, like a 20-character name in a
        // 20-byte field.
        const std::size_t limit = f.terminated ? f.width - 1 : f.width;
        const std::size_t len = static_cast<std::size_t>(pick(0, static_cast<int64_t>(limit)));
        // About one text in three draws bytes from 0xA1..0xFE. These often do not form UTF-8, so
        // the hex form of texts gets exercised.
        const bool foreign = rng() % 3 == 0;
        // Bytes past len are zeroed across the whole width. The decoder cuts at the first NUL and
        // the encoder writes the rest cleared, so random bytes after the NUL would not come back.
        for (std::size_t k = 0; k < f.width; ++k)
          r[at + k] =
              k < len ? static_cast<uint8_t>(foreign ? 0xA1 + rng() % 0x5E : 'a' + rng() % 26) : 0;
        break;
      }
      case FieldType::kBytes:
        // Byte fields have no range, so the random fill above is already a valid value.
        break;  // already random
      // A 64-bit value takes eight random bytes directly instead of going through pick, whose
      // int64_t span cannot hold the full unsigned range.
      case FieldType::kUInt64:
        for (std::size_t k = 0; k < 8; ++k) r[at + k] = static_cast<uint8_t>(rng());
        break;
      default: {
        // Every other type is an integer or flag in ValueSize(f) bytes, written low byte first.
        // For example, 704 in four bytes is C0 02 00 00. A negative v shifts arithmetically, so
        // its high bytes come out 0xFF.
        const int64_t v = pick(f.min, f.max);
        for (std::size_t k = 0; k < ValueSize(f); ++k)
          r[at + k] = static_cast<uint8_t>(v >> (8 * k));
      }
    }
  });
  return r;
}

class EveryRecord : public ::testing::TestWithParam<RecordId> {};

TEST_P(EveryRecord, JsonRoundTripKeepsReservedBytes) {
  const RecordId id = GetParam();
  // The seed depends only on the record id, so a failing round shows the same bytes on every run.
  std::mt19937 rng(static_cast<unsigned>(id) * 7919u + 1);
  for (int round = 0; round < 8; ++round) {
    const auto original = RandomRecord(id, rng);
    const json j = ToJson(id, original);
    // ToJson yields an object only when the span is long enough; a short span gives null.
    ASSERT_TRUE(j.is_object());
    // The JSON text can be produced and parsed again, whatever the texts held.
    const json reparsed = json::parse(j.dump());
    // Start from the same reserved bytes but every field value cleared.
    auto target = original;
    // Only the bytes of field values are cleared and reserved bytes stay as in original. Equality
    // afterwards shows that FromJson wrote every field and nothing else.
    ForEachValue(LayoutOf(id), 0, [&](const Field& f, std::size_t at) {
      std::fill_n(target.begin() + static_cast<std::ptrdiff_t>(at), ValueSize(f), uint8_t{0});
    });
    std::string error;
    // The reparsed JSON is used, not j, so texts must survive dump and parse, including those
    // carried as hex objects.
    ASSERT_TRUE(FromJson(id, reparsed, target, &error)) << error;
    EXPECT_EQ(target, original) << Info(id).name << " round " << round;
  }
}

TEST_P(EveryRecord, NameLooksUpTheRecord) {
  // Ties Info and RecordByName together for each instantiated record: the name Info gives must
  // look up the same id.
  EXPECT_EQ(RecordByName(Info(GetParam()).name), GetParam());
}

// Each instance is named by its record's name, so those names must be distinct and made of
// identifier characters for gtest to accept them.
INSTANTIATE_TEST_SUITE_P(
    Records, EveryRecord,
    ::testing::Values(RecordId::NetCfg, RecordId::WifiCfg, RecordId::DevInfo, RecordId::UserCfg,
                      RecordId::AlmCfg, RecordId::RS485Cfg, RecordId::DiDoCfg, RecordId::VideoCfg,
                      RecordId::AudioCfg, RecordId::MDCfg, RecordId::HideAreaCfg, RecordId::DiskCfg,
                      RecordId::RecCfg, RecordId::FTPCfg, RecordId::SMTPCfg, RecordId::DevState),
    [](const auto& param) { return std::string(Info(param.param).name); });

TEST(RecordJson, UnknownNameIsNotARecord) {
  // Lookup is exact. The lower-case "videocfg" does not find the record named VideoCfg, and an
  // empty name finds nothing.
  EXPECT_FALSE(RecordByName("videocfg"));
  EXPECT_FALSE(RecordByName(""));
}

TEST(RecordJson, OnlyPresentFieldsAreWritten) {
  // The filler 0x33 marks every byte; only the four bytes of webPort may change.
  std::vector<uint8_t> rec(Info(RecordId::NetCfg).size, 0x33);
  const auto before = rec;
  ASSERT_TRUE(FromJson(RecordId::NetCfg, json{{"webPort", 8080}}, rec));
  // 8080 is 0x1F90, stored low byte first as 90 1F 00 00 in a four-byte field at offset 8.
  EXPECT_EQ(rec[8], 0x90);
  EXPECT_EQ(rec[9], 0x1F);
  EXPECT_EQ(rec[10], 0);
  EXPECT_EQ(rec[11], 0);
  // Putting the filler back in those four bytes must restore the whole record, proving no other
  // byte was written.
  rec[8] = rec[9] = rec[10] = rec[11] = 0x33;
  EXPECT_EQ(rec, before);
}

TEST(RecordJson, ArrayItemsMayBeSkippedWithNull) {
  std::vector<uint8_t> rec(Info(RecordId::AlmCfg).size, 0);
  // Each null skips an item, so only the third link is given.
  ASSERT_TRUE(
      FromJson(RecordId::AlmCfg, json::parse(R"({"links":[null,null,{"preset":128}]})"), rec));
  // Links start at 12 with items 8 bytes apart and the preset in an item's byte 7. Link 2's preset
  // is therefore at 12 + 16 + 7 = 35, and 128 is the top of its range.
  EXPECT_EQ(rec[12 + 2 * 8 + 7], 128);
  // Exactly one byte of the zero record changes, so skipped items and absent fields were left
  // alone.
  EXPECT_EQ(std::count(rec.begin(), rec.end(), 0), static_cast<long>(rec.size()) - 1);
}

TEST(RecordJson, TextsAreCutAtTheFirstNulAndWrittenCleared) {
  std::vector<uint8_t> rec(Info(RecordId::DevInfo).size, 0);
  const char longName[] = "front-door-camera-01";  // 20 characters: the whole field
  // The name field spans bytes 60..79 and is filled with no NUL, so decoding must stop at the
  // field's end.
  std::copy_n(longName, 20, rec.begin() + 60);
  EXPECT_EQ(ToJson(RecordId::DevInfo, rec)["name"], "front-door-camera-01");
  // A shorter text clears the rest of the field. "gate" is followed by 16 NULs rather than
  // leftovers of the old name.
  ASSERT_TRUE(FromJson(RecordId::DevInfo, json{{"name", "gate"}}, rec));
  EXPECT_EQ(std::string(rec.begin() + 60, rec.begin() + 80),
            std::string("gate") + std::string(16, '\0'));
  rec[65] = 'X';  // bytes after the NUL are not part of the text
  EXPECT_EQ(ToJson(RecordId::DevInfo, rec)["name"], "gate");
}

TEST(RecordJson, TextsThatAreNotUtf8TravelAsHex) {
  std::vector<uint8_t> rec(Info(RecordId::DevInfo).size, 0);
  const uint8_t gb[] = {0xC7, 0xB0, 0xC3, 0xC5};  // a GB18030 name
  std::copy(std::begin(gb), std::end(gb), rec.begin() + 60);
  // These four bytes fail IsValidUtf8, so the name comes out as an object holding lower-case hex,
  // two digits per byte.
  const json j = ToJson(RecordId::DevInfo, rec);
  EXPECT_EQ(j["name"], json({{"hex", "c7b0c3c5"}}));
  std::vector<uint8_t> back(rec.size(), 0);
  // Giving that object back writes the same bytes, so a name that is not UTF-8 round trips.
  ASSERT_TRUE(FromJson(RecordId::DevInfo, json{{"name", j["name"]}}, back));
  EXPECT_EQ(back, rec);
  // UTF-8 text is carried as its bytes.
  ASSERT_TRUE(FromJson(RecordId::DevInfo, json{{"name", "Tür"}}, back));
  // "Tür" is stored as its UTF-8 bytes from 60: T, then ü as C3 BC at 61 and 62.
  EXPECT_EQ(back[61], 0xC3);
  EXPECT_EQ(back[62], 0xBC);
}

TEST(Utf8, Validity) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xBC", true},           // ü
      {"\xE2\x82\xAC", true},       // €
      {"\xF0\x9F\x98\x80", true},   // emoji
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xBF", false},              // lone continuation
      {"\xC7\xB0\xC3\xC5", false},  // GB18030
  };
  // Besides truncated sequences and stray continuation bytes, overlong forms, surrogates and code
  // points above U+10FFFF are also invalid.
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(RecordJson, BadValuesAreRefusedAndLeaveTheRecordAlone) {
  struct Case {
    RecordId id;
    std::string json;
    const char* error;  // part of the reason
  };
  // Each expected error is matched as a substring. Messages carry the field path, with dots for
  // nested members and [i] for array items.
  const Case cases[] = {
      {RecordId::VideoCfg, R"({"width":704,"codec":3})", "VideoCfg: codec: value 3 outside 0..2"},
      {RecordId::VideoCfg, R"({"width":"704"})", "width: expects an integer"},
      {RecordId::VideoCfg, R"({"width":704.5})", "width: expects an integer"},
      {RecordId::VideoCfg, R"({"titleOsd":{"color":16}})",
       "titleOsd.color: value 16 outside 0..15"},
      {RecordId::VideoCfg, R"({"mirror":2})", "mirror: value 2 outside 0..1"},
      {RecordId::VideoCfg, R"({"mirror":"yes"})", "mirror: expects true, false, 0 or 1"},
      {RecordId::VideoCfg, R"({"bitRate":4294967296})", "bitRate: value 4294967296 outside"},
      {RecordId::VideoCfg, R"({"bitRate":18446744073709551615})", "bitRate: value outside"},
      {RecordId::VideoCfg, R"({"widht":704})", "unknown field widht"},
      {RecordId::VideoCfg, R"([1,2])", "expects an object"},
      {RecordId::NetCfg, R"({"ip":"192.168.100.100.12345"})",
       "ip: text of 21 bytes longer than 20"},
      {RecordId::NetCfg, R"({"ip":"1\u00002"})", "ip: text holds a NUL byte"},
      {RecordId::NetCfg, R"({"ip":{"hex":"abc"}})", "ip: hex text needs an even number"},
      {RecordId::NetCfg, R"({"ip":{"bytes":"ab"}})", "ip: expects a string or"},
      {RecordId::NetCfg, R"({"dataPort":65536})", "dataPort: value 65536 outside 0..65535"},
      {RecordId::SMTPCfg, R"({"account":")" + std::string(40, 'a') + R"("})",
       "account: text of 40 bytes longer than 39"},
      {RecordId::DevInfo, R"({"resolutionMask":-1})", "resolutionMask: expects an integer 0.."},
      {RecordId::UserCfg, R"({"count":21})", "count: value 21 outside 0..20"},
      {RecordId::UserCfg, R"({"users":{"name":"x"}})",
       "users: expects an array of at most 20 items"},
      {RecordId::AlmCfg, R"({"links":[{"preset":129}]})",
       "links[0].preset: value 129 outside 0..128"},
      {RecordId::MDCfg, R"({"schedules":[{},{},{},{}]})",
       "schedules: expects an array of at most 3"},
      {RecordId::MDCfg, R"({"areas":[{"rect":{"left":1,"wide":3}}]})",
       "areas[0].rect.unknown field wide"},
      {RecordId::RecCfg, R"({"plan":[{"periods":[{"endHour":24}]}]})",
       "plan[0].periods[0].endHour: value 24 outside 0..23"},
  };
  for (const Case& c : cases) {
    // The filler 0x5C and the copy let each case show that a refused set writes nothing. This
    // holds even when other fields in the same JSON are valid, as width 704 is next to codec 3.
    std::vector<uint8_t> rec(Info(c.id).size, 0x5C);
    const auto before = rec;
    std::string error;
    EXPECT_FALSE(FromJson(c.id, json::parse(c.json), rec, &error)) << c.json;
    // find must succeed, so a changed message wording fails here even when the value is still
    // refused.
    EXPECT_NE(error.find(c.error), std::string::npos) << "got: " << error;
    EXPECT_EQ(rec, before) << c.json;
  }
}

TEST(RecordJson, ShortSpansAreRefused) {
  // One byte shorter than a NetCfg record.
  std::vector<uint8_t> shortRec(Info(RecordId::NetCfg).size - 1, 0);
  EXPECT_TRUE(ToJson(RecordId::NetCfg, shortRec).is_null());
  std::string error;
  // Even an empty object is refused, because the span size is checked whatever fields are given.
  // The message names the full size, 372 bytes.
  EXPECT_FALSE(FromJson(RecordId::NetCfg, json::object(), shortRec, &error));
  EXPECT_NE(error.find("needs 372 bytes"), std::string::npos) << error;
}

TEST(RecordJson, FlagsAreWrittenAsZeroOrOne) {
  std::vector<uint8_t> rec(Info(RecordId::DiDoCfg).size, 0x77);
  ASSERT_TRUE(FromJson(RecordId::DiDoCfg,
                       json::parse(R"({"inputs":[{"active":true},{"active":0}]})"), rec));
  // true and 0 are both accepted as flag values and are stored as exactly 1 and 0. The two inputs'
  // flags sit 4 bytes apart, at 4 and 8.
  EXPECT_EQ(rec[4], 1);
  EXPECT_EQ(rec[8], 0);
  EXPECT_EQ(rec[5], 0x77);  // the level was not given
}

}  // namespace
}  // namespace kw::rec
