#pragma once
// A channel recorder fed like the live path feeds it (the pre-alarm cache first, then the
// recorder), on a clock the test moves, with helpers that read back what reached disk.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "media/av_cache.h"
#include "platform/util_temp_dir.h"
#include "recfile/channel_recorder.h"
#include "recfile/record_fixture.h"
#include "recfile/record_reader.h"

namespace kw::recfile::testing {

struct ReadBack {
  std::string path;
  RecordHeader header;
  std::vector<RecordFrame> frames;
  ReadResult ending = ReadResult::kEnd;
  uint64_t size = 0;
};

// Reads a file back (after the disk writer has written what it was given).
inline ReadBack ReadAll(const std::string& path) {
  ReadBack out{path, {}, {}, ReadResult::kEnd, 0};
  RecordReader r;
  if (r.Open(path) != OpenResult::kOk) return out;
  out.header = r.Header();
  RecordFrame f;
  while ((out.ending = r.Next(f)) == ReadResult::kFrame) out.frames.push_back(f);
  out.size = r.Size();
  return out;
}

// Every .ra2 file under folder, in name order (which is time order).
inline std::vector<std::string> RecordFiles(const std::string& folder) {
  std::vector<std::string> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.path().extension() == ".ra2") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

class RecorderTest : public TempDirTest {
 protected:
  RecordingPlan Plan() {
    RecordingPlan p;
    p.folder = dir_ + "rec";
    p.device = "127.0.0.1_3001";
    p.channel = 0;
    p.header = SampleHeader();
    return p;
  }
  // Feeds one frame as the live path does; time in microseconds follows the clock.
  void Feed(bool video, bool key, uint32_t payload = 400) {
    const auto bytes = MakeFrame(
        {video, key, payload, uint64_t(now_.load()) * 1'000'000 + 1000 * (seq_++ % 1000)});
    if (cache_.Seconds() > 0) cache_.Add(bytes);
    recorder_.Write(bytes);
    sent_.push_back(stream::LoadU64(bytes, stream::FrameHeadLayout::kTime));
  }
  // A second of video: a key frame every `gop` frames counted over the whole run.
  void FeedSecond(int frames = 5, int gop = 5, bool audio = false) {
    for (int i = 0; i < frames; ++i) {
      Feed(true, videoCount_++ % gop == 0);
      if (audio) Feed(false, false, 160);
    }
    ++now_;
  }
  std::string Folder() { return dir_ + "rec/127.0.0.1_3001/"; }
  // The record files once everything queued is on disk.
  std::vector<std::string> Files(const std::string& folder) {
    disk_.Flush();
    return RecordFiles(folder);
  }

  std::atomic<int64_t> now_{1'700'000'000};
  media::TavCache cache_;
  DiskWriter disk_{1};
  ChannelRecorder recorder_{&cache_, disk_, [this] { return now_.load(); }};
  std::vector<uint64_t> sent_;  // times of the frames fed, in order
  int videoCount_ = 0;
  int seq_ = 0;
};

}  // namespace kw::recfile::testing
