// The pre-alarm cache driven by a sequence of operations on one thread: frames of any
// length and kind with stamps that step on, jump ahead or go back (a clock set back),
// saves into a file in a temporary folder (some failing), clears and new window sizes.
// A model keeps the frames that should be pending: after every Add no pending frame is
// stamped after the new one or a window or more before it, and the ring gives up only
// its oldest frames, and only once the frames after them took their room. A save must
// write exactly the model's frames from the first whole video key frame on, each with
// LastIFramePos pointing at the key frame written before it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "fuzz_ops.h"
#include "media/av_cache.h"
#include "media/queue_frame_head.h"

namespace {

using kw::fuzz::Check;

using kw::media::FrameHeadView;
using kw::media::TavCache;
using H = FrameHeadView;

// A record file in a temporary folder; Append can be made to fail.
class SaveFile : public kw::media::FrameFile {
 public:
  SaveFile(size_t prefix, int failAt, bool noEnd) : failAt_(failAt), noEnd_(noEnd) {
    const char* tmp = std::getenv("TMPDIR");
    dir_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kwcacheXXXXXX";
    if (!::mkdtemp(dir_.data())) {
      dir_.clear();
      return;
    }
    fd_ = ::open(Path().c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const std::vector<uint8_t> head(prefix, 0x5A);
    if (fd_ >= 0 && ::write(fd_, head.data(), head.size()) != ssize_t(head.size())) Close();
  }
  ~SaveFile() override {
    Close();
    if (dir_.empty()) return;
    ::unlink(Path().c_str());
    ::rmdir(dir_.c_str());
  }
  bool ok() const { return fd_ >= 0; }
  int64_t End() override { return noEnd_ ? -1 : ::lseek(fd_, 0, SEEK_END); }
  bool Append(std::span<const uint8_t> b) override {
    if (appends_++ == failAt_) return false;
    return ::lseek(fd_, 0, SEEK_END) >= 0 && ::write(fd_, b.data(), b.size()) == ssize_t(b.size());
  }
  std::vector<uint8_t> Contents() const {
    std::vector<uint8_t> all(size_t(::lseek(fd_, 0, SEEK_END)));
    if (::pread(fd_, all.data(), all.size(), 0) != ssize_t(all.size())) all.clear();
    return all;
  }

 private:
  std::string Path() const { return dir_ + "/prealarm.rec"; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::string dir_;  // a temporary folder of its own, removed with the file
  int fd_ = -1;
  int appends_ = 0;
  int failAt_;
  bool noEnd_;
};

struct Frame {
  std::vector<uint8_t> bytes;
  uint64_t stamp;
  int64_t pushedBefore;  // bytes of the entries pushed before it
};

uint64_t LenOf(const Frame& f) {
  return uint64_t(kw::media::LoadU32(f.bytes, H::kLen)) + H::kLenBase;
}

class Model {
 public:
  explicit Model(TavCache& c) : c_(c) {}

  void SetSeconds(int s) {
    const bool change = s != c_.Seconds();
    Check(c_.SetSeconds(s));
    Check(c_.Seconds() == s);
    if (change) {
      pending_.clear();
      pushedBytes_ = 0;
    }
    Sync();
  }

  void Add(std::vector<uint8_t> frame) {
    const int seconds = c_.Seconds();
    const bool added = c_.Add(frame);
    if (seconds == 0 || frame.size() < H::kSize) {
      Check(!added);
      Sync();
      return;
    }
    const uint64_t now = kw::media::LoadU64(frame, H::kTime);
    const uint64_t keep = uint64_t(seconds) * 1'000'000;
    // A stamp more than kSetBackUs after the new one is from before a clock set back;
    // smaller steps back are the interleaving of audio and video.
    const auto setBack = [now](uint64_t stamp) {
      return stamp > now && stamp - now > TavCache::kSetBackUs;
    };
    while (!pending_.empty() && setBack(pending_.back().stamp)) pending_.pop_back();
    while (!pending_.empty() &&
           (setBack(pending_.front().stamp) ||
            (pending_.front().stamp <= now && now - pending_.front().stamp >= keep)))
      pending_.pop_front();
    const int64_t capacity = seconds > 0 ? int64_t(seconds) * TavCache::kBytesPerSecond : 0;
    const int64_t need = int64_t(frame.size()) + 16;
    Check(added == (capacity >= need));
    if (added) {
      pending_.push_back({std::move(frame), now, pushedBytes_});
      pushedBytes_ += need;
    }
    Sync();
    if (added) Check(!pending_.empty() && pending_.back().stamp == now);
  }

  void Clear() {
    c_.Clear();
    pending_.clear();
    Sync();
  }

  void Save(size_t prefix, int failAt, bool noEnd) {
    SaveFile file(prefix, failAt, noEnd);
    if (!file.ok()) return;
    uint32_t lastKey = 0xEEEEEEEE;
    const bool saved = c_.SaveToFile(file, lastKey);
    if (c_.Seconds() == 0 || noEnd) {
      Check(!saved);
      Sync();
      return;
    }
    // What the file should hold, and where writing should stop.
    std::vector<uint8_t> want(prefix, 0x5A);
    uint32_t key = uint32_t(prefix);
    bool writing = false;
    int appends = 0;
    size_t consumed = 0;
    bool failed = false;
    for (const Frame& f : pending_) {
      ++consumed;
      const uint64_t len = LenOf(f);
      if (len < H::kSize || len > f.bytes.size()) continue;
      const bool isKey = kw::media::IsVideoKeyFrame(f.bytes);
      if (!writing && !isKey) continue;
      writing = true;
      if (appends++ == failAt) {
        failed = true;
        break;
      }
      const size_t pos = want.size();
      want.insert(want.end(), f.bytes.begin(), f.bytes.begin() + std::ptrdiff_t(len));
      kw::media::StoreU32(std::span(want).subspan(pos), H::kLastIFramePos, key);
      if (isKey) key = uint32_t(pos);
    }
    if (!failed) consumed = pending_.size();
    Check(saved == !failed);
    const std::vector<uint8_t> got = file.Contents();
    Check(got == want);
    if (got.size() > prefix) Check(kw::media::IsVideoKeyFrame(std::span(got).subspan(prefix)));
    if (saved) Check(lastKey == key);
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(consumed));
    Sync();
  }

 private:
  // The cache gives up its oldest frames only, and only once the entries pushed after
  // them took their room (each wrap wastes less than the entry that wrapped).
  void Sync() {
    const int pending = c_.PendingCount();
    Check(pending >= 0 && size_t(pending) <= pending_.size());
    const size_t lost = pending_.size() - size_t(pending);
    if (lost > 0) {
      const Frame& last = pending_[lost - 1];
      const int64_t need = int64_t(last.bytes.size()) + 16;
      const int64_t after = pushedBytes_ - last.pushedBefore - need;
      Check(need + 2 * after >= int64_t(c_.Seconds()) * TavCache::kBytesPerSecond);
    }
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(lost));
  }

  TavCache& c_;
  std::deque<Frame> pending_;
  int64_t pushedBytes_ = 0;
};

std::vector<uint8_t> MakeFrame(kw::fuzz::OpInput& in, uint32_t id, uint64_t stamp) {
  const uint32_t kind = in.Byte();
  const uint32_t sizing = in.Byte();
  size_t payload = in.U16();
  if (sizing % 4 == 1) payload *= 16;  // large frames fill the ring
  const size_t total = sizing % 4 == 2 ? payload % H::kSize : H::kSize + payload;
  // Payload bytes that differ from frame to frame, copied from one pattern.
  static const std::vector<uint8_t> pattern = [] {
    std::vector<uint8_t> p(H::kSize + 16 * 0xFFFF + 251);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 13u + (i >> 8));
    return p;
  }();
  const auto from = pattern.begin() + std::ptrdiff_t(id % 251);
  std::vector<uint8_t> f(from, from + std::ptrdiff_t(total));
  if (total < H::kSize) return f;
  const uint32_t flag = kind % 4 == 3 ? 0x12345678u : kind % 4 == 2 ? H::kAudio : H::kVideo;
  uint32_t len = uint32_t(16 + payload);
  switch (sizing / 4 % 4) {
    case 1:  // claims more than was sent
      len += 1 + sizing / 16;
      break;
    case 2:  // claims less
      len = len > 16 + sizing / 16 ? len - sizing / 16 : len;
      break;
    case 3:  // shorter than the header
      len = sizing / 16;
      break;
  }
  kw::media::StoreU32(f, H::kFlag, flag);
  kw::media::StoreU32(f, H::kLen, len);
  kw::media::StoreU32(f, H::kTime, uint32_t(stamp));
  kw::media::StoreU32(f, H::kTime + 4, uint32_t(stamp >> 32));
  f[H::kIsIFrame] = uint8_t(kind % 4 == 0 || kind % 4 == 2 ? 1 + kind / 4 % 2 * 0x7F : 0);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kw::fuzz::OpInput in(data, size);
  TavCache cache;
  Model m(cache);
  m.SetSeconds(int(in.Byte() % 4));
  uint64_t stamp = 1'700'000'000'000'000ull;
  uint32_t id = 0;
  for (int op = 0; op < 1024 && !in.empty(); ++op) {
    switch (in.Byte() % 12) {
      case 0:
      case 1:
      case 2:
        stamp += uint64_t(in.U16()) * 1000;  // milliseconds ahead
        m.Add(MakeFrame(in, ++id, stamp));
        break;
      case 3:
        stamp += uint64_t(in.U16()) * 100'000;  // up to hours ahead
        m.Add(MakeFrame(in, ++id, stamp));
        break;
      case 4:
        stamp -= uint64_t(in.U16()) * 1000;  // the clock set back
        m.Add(MakeFrame(in, ++id, stamp));
        break;
      case 5:
        stamp = in.Bytes(8);  // any stamp at all
        m.Add(MakeFrame(in, ++id, stamp));
        break;
      case 6:
      case 7:
        m.Save(in.Byte() % 64, -1, false);
        break;
      case 8: {
        const uint32_t how = in.Byte();
        m.Save(how % 8, how < 16 ? -2 : int(how % 16), how < 8);
        break;
      }
      case 9:
        m.Clear();
        break;
      case 10:
        m.SetSeconds(int(in.Byte() % 5) - 1);
        break;
      case 11: {
        // A burst of a second of small frames at 25 a second.
        for (int i = 0; i < 25; ++i) {
          stamp += 40'000;
          std::vector<uint8_t> f(H::kSize + 8 + i, uint8_t(i));
          kw::media::StoreU32(f, H::kFlag, H::kVideo);
          kw::media::StoreU32(f, H::kLen, uint32_t(f.size() - H::kLenBase));
          kw::media::StoreU32(f, H::kTime, uint32_t(stamp));
          kw::media::StoreU32(f, H::kTime + 4, uint32_t(stamp >> 32));
          f[H::kIsIFrame] = i % 10 == 0;
          m.Add(std::move(f));
        }
        break;
      }
    }
  }
  return 0;
}
