/*
 * Routes each whole video or audio frame of a channel to two slots, alarm first, each holding its
 * plan, its current disk segment and a FrameLinker that fills in a copy of each frame's head
 * before it is queued. Start calls create the first file outside the mutex and then recheck the
 * slot under it; later files open deferred through the DiskWriter. Closing moves a slot's segment
 * out, so the next frame opens a new file and a stop can wait for the old one without the mutex.
 */
#include "recfile/channel_recorder.h"

#include "platform/lib_clock.h"
#include "recfile/record_naming.h"

namespace kw::recfile {

namespace {

// The segment's report when its file closes: failures go to the session's log.
RecordSegment::Done Reporter(const LogContext& log) {
  // The context is captured by value because the report can run on a disk thread after the plan is
  // gone; an outcome without an error logs nothing, and the path is bracketed only when known.
  return [log](const SegmentOutcome& o) {
    if (!o.error.empty())
      Log(LogLevel::Error, log,
          LogText({"recording ended: ", o.error, o.path.empty() ? "" : " (", o.path,
                   o.path.empty() ? "" : ")"}));
  };
}

RecordHeader HeaderAt(const RecordingPlan& plan, int64_t start) {
  RecordHeader h = plan.header;
  // The start time is the file's opening second cut to 32 bits; stop time and length begin at 0 in
  // every new file's header.
  h.SetStartTime(static_cast<uint32_t>(start));
  h.SetStopTime(0);
  h.SetFileLength(0);
  return h;
}

// The pre-alarm cache writes into a segment through this view, which keeps the file's
// logical end.
class SegmentFile : public media::FrameFile {
 public:
  SegmentFile(RecordSegment& segment, uint64_t end) : segment_(segment), end_(end) {}
  // The cache sees the linker's end as the file end, not a size on disk, because the segment's
  // writes may still be waiting for a disk thread.
  int64_t End() override { return static_cast<int64_t>(end_); }
  bool Append(std::span<const uint8_t> bytes) override {
    if (!segment_.Append(bytes)) return false;
    end_ += bytes.size();
    return true;
  }
  uint64_t end() const { return end_; }

 private:
  RecordSegment& segment_;
  uint64_t end_;
};

}  // namespace

ChannelRecorder::ChannelRecorder(media::TavCache* cache, DiskWriter& disk, Clock clock)
    : cache_(cache), disk_(disk), clock_(std::move(clock)) {}

ChannelRecorder::~ChannelRecorder() {
  // The cache may be gone by now: the files close without a pending pre-alarm part.
  std::lock_guard lock(m_);
  const int64_t now = Now();
  preAlarmDue_ = false;
  CloseFile(alarm_, now);
  CloseFile(normal_, now);
}

int64_t ChannelRecorder::Now() const {
  return clock_ ? clock_() : LibNowSeconds();
}

std::shared_ptr<RecordSegment> ChannelRecorder::MakeSegment(RecordFile file,
                                                            const RecordingPlan& plan) {
  return RecordSegment::ForFile(disk_, std::move(file), Reporter(plan.log));
}

void ChannelRecorder::OpenDeferred(Slot& slot, int64_t now) {
  // The plan is copied into the opener, which runs later on a disk thread, so it never refers to
  // the slot.
  const RecordingPlan plan = slot.plan;
  auto opener = [plan, now](RecordFile& file, std::string& error) {
    return CreateRecordFile(plan.folder, plan.device, plan.channel, now, HeaderAt(plan, now), file,
                            error);
  };
  slot.segment = RecordSegment::Deferred(disk_, std::move(opener), Reporter(plan.log));
  slot.linker = FrameLinker(RHL::kSize);
  slot.started = false;
  slot.cutDue = false;
  slot.fileStart = now;
}

std::shared_ptr<RecordSegment> ChannelRecorder::CloseFile(Slot& slot, int64_t now) {
  // Moving the segment out leaves the slot without a file while on stays as it was, so the next
  // frame opens a new deferred file.
  auto segment = std::move(slot.segment);
  if (segment) segment->Close(static_cast<uint32_t>(now));
  slot.started = false;
  slot.cutDue = false;
  return segment;
}

bool ChannelRecorder::Append(Slot& slot, std::span<const uint8_t> frame) {
  using H = stream::FrameHeadLayout;
  uint8_t head[H::kSize];
  // The head is copied because the linker rewrites it and the frame is read-only; Write has
  // already checked that the frame is longer than its head.
  std::copy_n(frame.begin(), H::kSize, head);
  slot.linker.Place(std::span<uint8_t>(head, H::kSize), frame.size());
  return slot.segment->Append(std::span<const uint8_t>(head, H::kSize), frame.subspan(H::kSize));
}

void ChannelRecorder::EndFailed(Slot& slot, int64_t now) {
  CloseFile(slot, now);
  slot.on = false;
}

bool ChannelRecorder::SlotLive(const Slot& slot) const {
  // A slot that is on but has no file yet, as after Suspend, still counts as recording.
  return slot.on && !(slot.segment && slot.segment->Failed());
}

bool ChannelRecorder::WritePreAlarm(Slot& slot) {
  if (!cache_ || cache_->Seconds() <= 0) return false;
  SegmentFile file(*slot.segment, slot.linker.End());
  uint32_t lastKey = 0;
  const uint64_t before = file.end();
  if (!cache_->SaveToFile(file, lastKey)) return false;
  // A save that appended nothing counts as no pre-alarm part, so WriteAlarm writes the live frame
  // itself.
  if (file.end() == before) return false;
  // Live frames then link on after the cached ones, from the last key value the cache reported.
  slot.linker.Continue(file.end(), lastKey);
  return true;
}

void ChannelRecorder::WriteAlarm(std::span<const uint8_t> frame, bool key, int64_t now) {
  Slot& a = alarm_;
  if (!a.on) return;
  if (!a.segment) OpenDeferred(a, now);
  if (a.segment->Failed()) return EndFailed(a, now);
  bool written = false;
  if (preAlarmDue_) {
    preAlarmDue_ = false;
    // The cache already holds this frame: when the cache wrote frames, it wrote this
    // one too, as its last.
    written = WritePreAlarm(a);
    // After the cached frames every frame is written, key frame or not.
    if (written) a.started = true;
  }
  if (!written) {
    // Without cached frames, writing waits for a video key frame, and audio before it is dropped.
    if (!a.started && key) a.started = true;
    if (a.started && !Append(a, frame)) return EndFailed(a, now);
  }
  if (alarmEnd_ <= now || alarmEnd_ - a.fileStart > kAlarmFileLimitSeconds) {
    // Closing here also turns the alarm off, so only a new StartAlarm opens another file.
    CloseFile(a, now);
    a.on = false;
  }
}

void ChannelRecorder::WriteNormal(std::span<const uint8_t> frame, bool key, bool video,
                                  int64_t now) {
  Slot& n = normal_;
  if (!n.on) return;
  if (optionsSource_) normalOptions_ = optionsSource_();
  if (!n.segment) OpenDeferred(n, now);
  if (n.segment->Failed()) return EndFailed(n, now);
  // A due cut waits for a video key frame so each file starts with one. Example: with
  // rotateSeconds 600, a file begun at 1000 is marked due by a frame at 1600 and closed by the
  // next key frame, which then opens the new file.
  if (n.cutDue && key) {
    CloseFile(n, now);
    OpenDeferred(n, now);
  }
  if (!n.started && key) n.started = true;
  if (!n.started) return;
  // Audio is dropped too in this mode, since key is set only for video frames.
  if (normalOptions_.keyFramesOnly && !(video && key)) return;
  if (!Append(n, frame)) return EndFailed(n, now);
  if (normalOptions_.rotateSeconds > 0 && now - n.fileStart >= normalOptions_.rotateSeconds)
    n.cutDue = true;
}

void ChannelRecorder::Write(std::span<const uint8_t> frame) {
  using H = stream::FrameHeadLayout;
  if (frame.size() <= H::kSize) return;
  const auto head = stream::TFrameHead::Read(frame);
  // Only whole frames of the two kinds go into a file.
  if (!head || head->TotalSize() != frame.size() ||
      (head->Flag != stream::kMarkerVideo && head->Flag != stream::kMarkerAudio))
    return;
  const bool video = head->Flag == stream::kMarkerVideo;
  const bool key = video && head->IsIFrame != 0;
  std::lock_guard lock(m_);
  if (!normal_.on && !alarm_.on) return;
  const int64_t now = Now();
  WriteAlarm(frame, key, now);
  WriteNormal(frame, key, video, now);
}

bool ChannelRecorder::StartNormal(const RecordingPlan& plan, const NormalOptions& options,
                                  std::string* error) {
  {
    std::lock_guard lock(m_);
    // This early check only spares creating a file; the recheck below settles a start that raced
    // with this one.
    if (normal_.on) return false;
  }
  const int64_t now = Now();
  RecordFile file;
  std::string why;
  // The file is created outside the mutex so Write never waits on it.
  if (!CreateRecordFile(plan.folder, plan.device, plan.channel, now, HeaderAt(plan, now), file,
                        why)) {
    Log(LogLevel::Error, plan.log, LogText({"recording not started: ", why}));
    if (error) *error = why;
    return false;
  }
  auto segment = MakeSegment(std::move(file), plan);
  std::lock_guard lock(m_);
  if (normal_.on) {
    // Another caller started it meanwhile: this file goes again, empty.
    segment->Close(static_cast<uint32_t>(now));
    return false;
  }
  normal_ = Slot{};
  normal_.on = true;
  normal_.plan = plan;
  normal_.segment = std::move(segment);
  normal_.fileStart = now;
  normalOptions_ = options;
  return true;
}

void ChannelRecorder::SetOptionsSource(OptionsSource source) {
  std::lock_guard lock(m_);
  optionsSource_ = std::move(source);
}

void ChannelRecorder::SetNormalOptions(const NormalOptions& options) {
  std::lock_guard lock(m_);
  normalOptions_ = options;
}

bool ChannelRecorder::StopNormal(bool wait) {
  std::shared_ptr<RecordSegment> segment;
  {
    std::lock_guard lock(m_);
    if (!normal_.on) return false;
    segment = CloseFile(normal_, Now());
    normal_.on = false;
  }
  if (segment && wait) segment->WaitClosed(kStopWaitMs);
  return true;
}

bool ChannelRecorder::StartAlarm(const RecordingPlan& plan, int alarmSeconds, bool usePreAlarm,
                                 std::string* error) {
  const int64_t now = Now();
  {
    std::lock_guard lock(m_);
    if (alarm_.on) {
      // A running alarm is only extended: this call's plan and pre-alarm choice are not used.
      alarmEnd_ = now + alarmSeconds;
      return true;
    }
  }
  RecordFile file;
  std::string why;
  if (!CreateRecordFile(plan.folder, plan.device, plan.channel, now, HeaderAt(plan, now), file,
                        why)) {
    Log(LogLevel::Error, plan.log, LogText({"alarm recording not started: ", why}));
    if (error) *error = why;
    return false;
  }
  auto segment = MakeSegment(std::move(file), plan);
  std::lock_guard lock(m_);
  // The end is set before the recheck, so a call that lost the race still extends the alarm.
  alarmEnd_ = now + alarmSeconds;
  if (alarm_.on) {
    segment->Close(static_cast<uint32_t>(now));
    return true;
  }
  alarm_ = Slot{};
  alarm_.on = true;
  alarm_.plan = plan;
  alarm_.segment = std::move(segment);
  alarm_.fileStart = now;
  preAlarmDue_ = usePreAlarm;
  return true;
}

bool ChannelRecorder::StopAlarm(bool wait) {
  std::shared_ptr<RecordSegment> segment;
  {
    std::lock_guard lock(m_);
    if (!alarm_.on) return false;
    // Stopped before a live frame came: the cached frames still make the file.
    if (preAlarmDue_ && alarm_.segment) WritePreAlarm(alarm_);
    segment = CloseFile(alarm_, Now());
    alarm_.on = false;
    preAlarmDue_ = false;
  }
  if (segment && wait) segment->WaitClosed(kStopWaitMs);
  return true;
}

void ChannelRecorder::Suspend() {
  std::lock_guard lock(m_);
  const int64_t now = Now();
  // Plans, options and alarmEnd_ stay, so the next frame opens a new file for each slot still on.
  CloseFile(normal_, now);
  CloseFile(alarm_, now);
  preAlarmDue_ = false;
}

bool ChannelRecorder::IsNormal() const {
  std::lock_guard lock(m_);
  return SlotLive(normal_);
}

bool ChannelRecorder::IsAlarm() const {
  std::lock_guard lock(m_);
  return SlotLive(alarm_);
}

std::string ChannelRecorder::NormalPath() const {
  std::lock_guard lock(m_);
  return normal_.segment ? normal_.segment->Path() : std::string();
}

std::string ChannelRecorder::AlarmPath() const {
  std::lock_guard lock(m_);
  return alarm_.segment ? alarm_.segment->Path() : std::string();
}

}  // namespace kw::recfile
