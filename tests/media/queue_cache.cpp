// The pre-alarm cache: which frames expire, and how the cached frames reach a record file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/av_cache.h"
#include "media/queue_frames.h"

namespace kw::media {
namespace {

using test::Kind;
using test::MakeFrame;
using H = FrameHeadView;

constexpr uint64_t kBase = 1'700'000'000'000'000ull;  // a plausible local time in µs
constexpr uint64_t kMs = 1000;

// A temporary record file on disk, appended through its descriptor.
class TempFile : public FrameFile {
 public:
  explicit TempFile(int flags = O_RDWR) {
    char name[] = "/tmp/kw_cache_XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    close(fd);
    fd_ = open(path_.c_str(), flags);
  }
  ~TempFile() override {
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
  }
  int64_t End() override { return lseek(fd_, 0, SEEK_END); }
  bool Append(std::span<const uint8_t> b) override {
    return lseek(fd_, 0, SEEK_END) >= 0 && write(fd_, b.data(), b.size()) == ssize_t(b.size());
  }
  std::vector<uint8_t> Contents() const {
    std::vector<uint8_t> all(lseek(fd_, 0, SEEK_END));
    if (pread(fd_, all.data(), all.size(), 0) != ssize_t(all.size())) all.clear();
    return all;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

struct ExpiryCase {
  std::string name;
  int seconds;
  std::vector<uint64_t> cachedMs;  // stamps of the frames already cached, oldest first
  uint64_t newMs;
  std::vector<uint64_t> keptMs;  // stamps pending afterwards, oldest first
};

// The time stamps of the frame records in bytes, in order.
std::vector<uint64_t> StampsMs(const std::vector<uint8_t>& bytes, std::size_t from) {
  std::vector<uint64_t> ms;
  for (std::size_t at = from; at + H::kSize <= bytes.size();) {
    std::span<const uint8_t> f(bytes.data() + at, bytes.size() - at);
    ms.push_back((LoadU64(f, H::kTime) - kBase) / kMs);
    at += LoadU32(f, H::kLen) + H::kLenBase;
  }
  return ms;
}

class CacheExpiry : public testing::TestWithParam<ExpiryCase> {};

TEST_P(CacheExpiry, ExpiresFramesOutsideTheWindow) {
  const ExpiryCase& c = GetParam();
  TavCache cache;
  ASSERT_TRUE(cache.SetSeconds(c.seconds));
  // Key frames only, so that saving writes every pending frame and shows which are left.
  for (uint64_t ms : c.cachedMs)
    ASSERT_TRUE(cache.Add(MakeFrame(Kind::kVideoKey, kBase + ms * kMs, 100, 1)));
  ASSERT_TRUE(cache.Add(MakeFrame(Kind::kVideoKey, kBase + c.newMs * kMs, 100, 2)));
  EXPECT_EQ(cache.PendingCount(), int(c.keptMs.size()));

  TempFile file;
  uint32_t lastKey = 0;
  ASSERT_TRUE(cache.SaveToFile(file, lastKey));
  EXPECT_EQ(StampsMs(file.Contents(), 0), c.keptMs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CacheExpiry,
    testing::Values(
        // 3500 ms >= 3000 ms: only the frame at 0 s goes.
        ExpiryCase{"OnlyTheOldestBeyondTheWindow",
                   3,
                   {0, 1000, 2000, 3000},
                   3500,
                   {1000, 2000, 3000, 3500}},
        ExpiryCase{"ExactlyTheWindowExpires", 3, {0, 1, 2999}, 3000, {1, 2999, 3000}},
        ExpiryCase{"NothingExpiresInsideTheWindow", 1, {0, 500}, 999, {0, 500, 999}},
        // A clock set back: frames stamped more than a second after the new one count as
        // expired.
        ExpiryCase{"NewerStampsExpireOnAClockSetBack", 5, {2000, 3000}, 500, {500}},
        // Audio and video stamps interleave: a frame stamped a little after the next one
        // is no set back, and every frame stays.
        ExpiryCase{"InterleavedStampsKeepEveryFrame",
                   5,
                   {1000, 1040, 1080, 1060},
                   1050,
                   {1000, 1040, 1080, 1060, 1050}},
        ExpiryCase{"ALongGapEmptiesTheCache", 2, {0, 100, 200}, 86'400'000, {86'400'000}},
        // A clock set back by less than the window: only the frames stamped after the new
        // one go; the older ones inside the window stay.
        ExpiryCase{"ASmallSetBackKeepsTheOlderFrames",
                   5,
                   {0, 1000, 2000, 4000},
                   2500,
                   {0, 1000, 2000, 2500}},
        // After a set back, a later frame still expires everything outside the window.
        ExpiryCase{"AfterASetBackTheWindowStillHolds", 5, {1000, 3000, 1500}, 7000, {7000}}),
    [](const testing::TestParamInfo<ExpiryCase>& i) { return i.param.name; });

TEST(QueueCache, OffCacheStoresNothing) {
  TavCache cache;
  TempFile file;
  uint32_t lastKey = 99;
  EXPECT_FALSE(cache.Add(MakeFrame(Kind::kVideoKey, kBase, 10, 1)));
  EXPECT_FALSE(cache.SaveToFile(file, lastKey));
  EXPECT_EQ(lastKey, 99u);

  ASSERT_TRUE(cache.SetSeconds(1));
  // Shorter than a frame header, or larger than the cache: refused.
  EXPECT_FALSE(cache.Add(std::vector<uint8_t>(H::kSize - 1, 0)));
  EXPECT_FALSE(cache.Add(MakeFrame(Kind::kVideoKey, kBase, TavCache::kBytesPerSecond, 1)));
  EXPECT_EQ(cache.PendingCount(), 0);
  ASSERT_TRUE(cache.Add(MakeFrame(Kind::kVideoKey, kBase, 10, 1)));
  ASSERT_TRUE(cache.SetSeconds(0));
  EXPECT_EQ(cache.PendingCount(), 0);
}

// The record file gets the frames from the first key frame on, audio included, each
// linked to the latest key frame before it; the first key frame links to itself.
TEST(QueueCache, SaveStartsAtTheFirstKeyFrameAndLinksKeyFrames) {
  TavCache cache;
  ASSERT_TRUE(cache.SetSeconds(5));
  const std::vector<std::vector<uint8_t>> frames = {
      MakeFrame(Kind::kAudio, kBase + 0, 50, 0xA0),       // before any key frame: skipped
      MakeFrame(Kind::kVideo, kBase + 40, 300, 0xA1),     // skipped
      MakeFrame(Kind::kVideoKey, kBase + 80, 900, 0xA2),  // written at 256
      MakeFrame(Kind::kAudio, kBase + 90, 50, 0xA3),
      MakeFrame(Kind::kVideo, kBase + 120, 300, 0xA4),
      MakeFrame(Kind::kVideoKey, kBase + 160, 800, 0xA5),
      MakeFrame(Kind::kVideo, kBase + 200, 300, 0xA6),
  };
  for (const auto& f : frames) ASSERT_TRUE(cache.Add(f));

  TempFile file;
  const std::vector<uint8_t> header(256, 0x5A);
  ASSERT_TRUE(file.Append(header));
  uint32_t lastKey = 0;
  ASSERT_TRUE(cache.SaveToFile(file, lastKey));
  EXPECT_EQ(cache.PendingCount(), 0);

  const std::vector<uint8_t> got = file.Contents();
  std::vector<uint8_t> want = header;
  uint32_t key = 256;
  uint32_t secondKey = 0;
  for (std::size_t i = 2; i < frames.size(); ++i) {
    std::vector<uint8_t> f = frames[i];
    StoreU32(f, H::kLastIFramePos, key);
    if (i == 5) secondKey = uint32_t(want.size());
    want.insert(want.end(), f.begin(), f.end());
    if (i == 5) key = secondKey;
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(LoadU32(std::span(got).subspan(256), H::kLastIFramePos), 256u);
  EXPECT_EQ(lastKey, secondKey);
}

TEST(QueueCache, SaveWithoutKeyFrameWritesNothingAndTakesAll) {
  TavCache cache;
  ASSERT_TRUE(cache.SetSeconds(2));
  ASSERT_TRUE(cache.Add(MakeFrame(Kind::kAudio, kBase, 50, 1)));
  ASSERT_TRUE(cache.Add(MakeFrame(Kind::kVideo, kBase + 40, 50, 2)));
  TempFile file;
  ASSERT_TRUE(file.Append(std::vector<uint8_t>(256, 0)));
  uint32_t lastKey = 0;
  EXPECT_TRUE(cache.SaveToFile(file, lastKey));
  EXPECT_EQ(lastKey, 256u);
  EXPECT_EQ(file.Contents().size(), 256u);
  EXPECT_EQ(cache.PendingCount(), 0);
}

// A frame whose Len claims more bytes than were cached is left out, not read past.
TEST(QueueCache, SaveSkipsAFrameWhoseLenOverstatesIt) {
  TavCache cache;
  ASSERT_TRUE(cache.SetSeconds(2));
  std::vector<uint8_t> liar = MakeFrame(Kind::kVideo, kBase + 40, 20, 7);
  StoreU32(liar, H::kLen, 16 + 5000);
  const auto key = MakeFrame(Kind::kVideoKey, kBase, 30, 1);
  const auto next = MakeFrame(Kind::kAudio, kBase + 80, 30, 3);
  ASSERT_TRUE(cache.Add(key));
  ASSERT_TRUE(cache.Add(liar));
  ASSERT_TRUE(cache.Add(next));
  TempFile file;
  uint32_t lastKey = 0;
  ASSERT_TRUE(cache.SaveToFile(file, lastKey));
  EXPECT_EQ(StampsMs(file.Contents(), 0), (std::vector<uint64_t>{0, 0}));
  EXPECT_EQ(file.Contents().size(), key.size() + next.size());
}

// A key frame whose Len overstates it is left out, and the file begins at the next key
// frame written: never with frames that depend on a key frame the file lacks.
TEST(QueueCache, SaveStartsAtAKeyFrameItWrites) {
  TavCache cache;
  ASSERT_TRUE(cache.SetSeconds(2));
  std::vector<uint8_t> badKey = MakeFrame(Kind::kVideoKey, kBase, 20, 1);
  StoreU32(badKey, H::kLen, 16 + 5000);
  ASSERT_TRUE(cache.Add(badKey));
  ASSERT_TRUE(cache.Add(MakeFrame(Kind::kVideo, kBase + 40 * kMs, 20, 2)));
  ASSERT_TRUE(cache.Add(MakeFrame(Kind::kAudio, kBase + 50 * kMs, 20, 3)));
  ASSERT_TRUE(cache.Add(MakeFrame(Kind::kVideoKey, kBase + 80 * kMs, 20, 4)));
  ASSERT_TRUE(cache.Add(MakeFrame(Kind::kVideo, kBase + 120 * kMs, 20, 5)));
  TempFile file;
  ASSERT_TRUE(file.Append(std::vector<uint8_t>(256, 0)));
  uint32_t lastKey = 0;
  ASSERT_TRUE(cache.SaveToFile(file, lastKey));
  const std::vector<uint8_t> got = file.Contents();
  EXPECT_EQ(StampsMs(got, 256), (std::vector<uint64_t>{80, 120}));
  ASSERT_GE(got.size(), 256 + H::kSize);
  const std::span<const uint8_t> first = std::span(got).subspan(256);
  EXPECT_EQ(first[H::kIsIFrame], 1);
  EXPECT_EQ(LoadU32(first, H::kLastIFramePos), 256u);
  EXPECT_EQ(lastKey, 256u);
}

// A file that refuses the bytes is reported, and the unwritten frames stay cached.
TEST(QueueCache, SaveReportsAFailedWrite) {
  TavCache cache;
  ASSERT_TRUE(cache.SetSeconds(2));
  ASSERT_TRUE(cache.Add(MakeFrame(Kind::kVideoKey, kBase, 30, 1)));
  ASSERT_TRUE(cache.Add(MakeFrame(Kind::kVideo, kBase + 40, 30, 2)));
  TempFile readOnly(O_RDONLY);
  uint32_t lastKey = 0;
  EXPECT_FALSE(cache.SaveToFile(readOnly, lastKey));
  EXPECT_EQ(cache.PendingCount(), 1);
}

}  // namespace
}  // namespace kw::media
