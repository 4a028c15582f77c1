#pragma once
// ChannelRecorder: the normal and the alarm recording of one channel, fed with every
// frame of the channel in the slot beside its decoder.
//
// A normal recording runs from StartNormal to StopNormal, waits for a video key frame,
// and is cut into files of `rotateSeconds`: once a file is due, it keeps writing until
// the next video key frame, which begins the next file, so no frame is lost or doubled
// at a cut. In key-frame-only mode only video key frames are written.
// An alarm recording runs from StartAlarm until `alarmSeconds` after the latest
// StartAlarm (at most an hour per file); with a pre-alarm cache its file begins with the
// cached frames, and the live frames follow them without a gap.
// Suspend (the device connection was lost) closes the open files but keeps the
// recordings on: the next frame after the stream comes back opens the next file.
// A file that closes without a frame is removed. Writes go through a DiskWriter, so the
// thread that feeds frames never waits for the disk; a disk that fails or falls behind
// ends the recording, reports it, and leaves a file of whole frames.
//
// Threads: Write on the thread that feeds the channel; the controls and queries on any
// thread. One mutex guards the state and is never held while waiting for a disk or
// calling out; segments finish on disk threads and report through the plan's context.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "media/av_cache.h"
#include "platform/log.h"
#include "play/frame_sink.h"
#include "recfile/disk_writer.h"
#include "recfile/frame_linker.h"
#include "recfile/record_header.h"
#include "recfile/record_segment.h"

namespace kw::recfile {

// What a recording needs from its session when it starts.
struct RecordingPlan {
  std::string folder;  // base folder of this kind of recording
  std::string device;  // the device's folder name, "<address>_<port>"; empty: none
  int channel = 0;
  RecordHeader header;  // device and stream fields; times and length are filled here
  LogContext log;       // where failures are reported
};

struct NormalOptions {
  int rotateSeconds = 0;  // a new file every so many seconds; 0 or less: one file
  bool keyFramesOnly = false;
};

class ChannelRecorder : public FrameSink {
 public:
  using Clock = std::function<int64_t()>;  // local seconds since 1970
  // How long a stop waits for its file to be on disk before it returns anyway.
  static constexpr int kStopWaitMs = 5000;
  static constexpr int64_t kAlarmFileLimitSeconds = 3600;

  // cache: the channel's pre-alarm cache (may be null), used only inside Write.
  explicit ChannelRecorder(media::TavCache* cache, DiskWriter& disk = DiskWriter::Shared(),
                           Clock clock = {});
  ~ChannelRecorder() override;

  void Write(std::span<const uint8_t> frame) override;

  // Creates the first file on the caller's thread; false (with error) when it cannot,
  // or when a normal recording is already on.
  bool StartNormal(const RecordingPlan& plan, const NormalOptions& options,
                   std::string* error = nullptr);
  // Ends it; with wait, waits (bounded) until its file is on disk. False when none was
  // on.
  bool StopNormal(bool wait = true);
  void SetNormalOptions(const NormalOptions& options);
  // Where the normal recording reads its options for every frame, so a change made
  // while it runs applies at once (the session's settings); none: the options given at
  // the start.
  using OptionsSource = std::function<NormalOptions()>;
  void SetOptionsSource(OptionsSource source);

  // Starts or extends the alarm recording to end alarmSeconds from now. The file is
  // created when none is open; with usePreAlarm the cached frames open it.
  bool StartAlarm(const RecordingPlan& plan, int alarmSeconds, bool usePreAlarm,
                  std::string* error = nullptr);
  bool StopAlarm(bool wait = true);

  // Closes the open files, keeps the recordings on (the stream was interrupted).
  void Suspend();

  bool IsNormal() const;
  bool IsAlarm() const;
  // The file the recording writes now (empty when none is open yet).
  std::string NormalPath() const;
  std::string AlarmPath() const;

 private:
  struct Slot {
    bool on = false;
    RecordingPlan plan;
    std::shared_ptr<RecordSegment> segment;
    FrameLinker linker;
    bool started = false;   // the file has its first key frame (or its pre-alarm part)
    int64_t fileStart = 0;  // when the current file began
    bool cutDue = false;    // the next video key frame begins a new file
  };

  int64_t Now() const;
  // Opens the slot's next file on a disk thread (the caller holds m_).
  void OpenDeferred(Slot& slot, int64_t now);
  // Closes the slot's file; returns its segment so the caller can wait outside m_.
  std::shared_ptr<RecordSegment> CloseFile(Slot& slot, int64_t now);
  // Links and queues a frame; false when the file failed.
  bool Append(Slot& slot, std::span<const uint8_t> frame);
  // Ends a slot whose file failed (the segment reports why).
  void EndFailed(Slot& slot, int64_t now);
  bool SlotLive(const Slot& slot) const;
  void WriteAlarm(std::span<const uint8_t> frame, bool key, int64_t now);
  void WriteNormal(std::span<const uint8_t> frame, bool key, bool video, int64_t now);
  // Writes the pre-alarm cache into the alarm file; true when it wrote frames, which
  // then include the frame being written now.
  bool WritePreAlarm(Slot& slot);
  std::shared_ptr<RecordSegment> MakeSegment(RecordFile file, const RecordingPlan& plan);

  media::TavCache* cache_;
  DiskWriter& disk_;
  Clock clock_;

  mutable std::mutex m_;
  Slot normal_;
  Slot alarm_;
  NormalOptions normalOptions_;
  OptionsSource optionsSource_;
  int64_t alarmEnd_ = 0;
  bool preAlarmDue_ = false;
};

}  // namespace kw::recfile
