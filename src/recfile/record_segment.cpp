/*
 * Buffers a recording's frame bytes under a mutex and writes them to its file from a disk thread.
 * Append and Close only queue bytes or a close request and call Schedule, which hands the segment
 * to the DiskWriter once until Drain clears scheduled_. Drain opens a deferred file first, swaps
 * pending_ into out_ so the write runs without the lock, cuts the file back to whole frames after
 * a short write, and finishes the file once a close is asked for and nothing is pending.
 */
#include "recfile/record_segment.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/lib_clock.h"
#include "recfile/disk_writer.h"
#include "stream/frame_head.h"

namespace kw::recfile {

namespace {

// Length of the whole frames at the start of bytes[0, written).
uint64_t WholeFrames(std::span<const uint8_t> bytes, std::size_t written) {
  using H = stream::FrameHeadLayout;
  // Walks the buffer frame by frame using each prefix's length field. A frame cut off by written
  // stops the walk, so a short write of one and a half frames yields the first frame's length.
  std::size_t at = 0;
  while (written - at >= H::kPrefixSize) {
    const uint64_t total = uint64_t{stream::LoadU32(bytes, at + H::kLen)} + H::kPrefixSize;
    if (total > written - at) break;
    at += static_cast<std::size_t>(total);
  }
  return at;
}

}  // namespace

RecordSegment::RecordSegment(DiskWriter& disk, Opener opener, Done done)
    : disk_(disk), opener_(std::move(opener)), done_(std::move(done)) {}

std::shared_ptr<RecordSegment> RecordSegment::ForFile(DiskWriter& disk, RecordFile file,
                                                      Done done) {
  std::shared_ptr<RecordSegment> s(new RecordSegment(disk, nullptr, std::move(done)));
  s->path_ = file.Path();
  s->file_ = std::move(file);
  return s;
}

std::shared_ptr<RecordSegment> RecordSegment::Deferred(DiskWriter& disk, Opener opener, Done done) {
  // The constructor is private, so new is used here. Schedule calls shared_from_this, which works
  // only once a shared_ptr owns the object.
  std::shared_ptr<RecordSegment> s(new RecordSegment(disk, std::move(opener), std::move(done)));
  // The file is created at once, on a disk thread, before any frame arrives.
  std::unique_lock lock(s->m_);
  s->Schedule(lock);
  return s;
}

void RecordSegment::Schedule(std::unique_lock<std::mutex>&) {
  // The segment is queued only once at a time; Drain resets scheduled_ when it finds nothing left
  // to do.
  if (scheduled_) return;
  scheduled_ = true;
  disk_.Schedule(shared_from_this());
}

bool RecordSegment::Append(std::span<const uint8_t> first, std::span<const uint8_t> second) {
  std::unique_lock lock(m_);
  if (failed_ || closing_) return false;
  // Example: with 33,000,000 bytes pending, a 600,000-byte frame would make 33,600,000, above the
  // 33,554,432 cap, so the segment fails and none of that frame is queued.
  if (pending_.size() + first.size() + second.size() > kMaxPendingBytes) {
    // The disk is this far behind: what is queued is still written, then the file
    // closes and the recording ends.
    failed_ = true;
    error_ = "the disk does not keep up with the recording";
    closing_ = true;
    stopTime_ = static_cast<uint32_t>(LibNowSeconds());
    Schedule(lock);
    return false;
  }
  pending_.insert(pending_.end(), first.begin(), first.end());
  pending_.insert(pending_.end(), second.begin(), second.end());
  Schedule(lock);
  return true;
}

void RecordSegment::Close(uint32_t stopTime) {
  std::unique_lock lock(m_);
  if (closing_) return;
  closing_ = true;
  stopTime_ = stopTime;
  Schedule(lock);
}

bool RecordSegment::Failed() const {
  std::lock_guard lock(m_);
  return failed_;
}

std::string RecordSegment::Path() const {
  std::lock_guard lock(m_);
  return path_;
}

bool RecordSegment::WaitClosed(int timeoutMs) {
  std::unique_lock lock(m_);
  return closedCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return closed_; });
}

void RecordSegment::Fail(const std::string& error, uint64_t wholeEnd) {
  // A wholeEnd below the header size, such as the 0 passed when the file could not be created,
  // leaves the file uncut. Only the first error is kept.
  if (file_.IsOpen() && wholeEnd >= RHL::kSize) file_.CutTo(wholeEnd);
  std::lock_guard lock(m_);
  if (!failed_) error_ = error;
  failed_ = true;
  closing_ = true;
  pending_.clear();
  if (stopTime_ == 0) stopTime_ = static_cast<uint32_t>(LibNowSeconds());
}

bool RecordSegment::Drain() {
  if (opener_) {
    std::string error;
    const bool opened = opener_(file_, error);
    opener_ = nullptr;
    if (opened) {
      std::lock_guard lock(m_);
      path_ = file_.Path();
    } else {
      Fail(error.empty() ? "the record file cannot be created" : error, 0);
    }
  }
  {
    std::lock_guard lock(m_);
    out_.clear();
    out_.swap(pending_);
  }
  if (!out_.empty() && file_.IsOpen()) {
    const uint64_t start = file_.End();
    const std::size_t written = file_.Append(out_);
    if (written < out_.size()) {
      const std::string why = std::strerror(errno);
      Fail("writing the record file failed: " + why, start + WholeFrames(out_, written));
    }
  }
  std::unique_lock lock(m_);
  // Bytes were queued during the write, so return true to be drained again; scheduled_ stays set
  // so Append does not queue the segment twice.
  if (!pending_.empty()) return true;
  if (!closing_ || closed_) {
    scheduled_ = false;
    return false;
  }
  const uint32_t stopTime = stopTime_;
  lock.unlock();
  SegmentOutcome outcome;
  // Finish runs without the lock, so appends and queries are not blocked while the header is
  // rewritten.
  const auto finished = file_.Finish(stopTime);
  outcome.length = finished.length;
  outcome.removed = finished.removed;
  lock.lock();
  outcome.path = path_;
  outcome.error = error_;
  closed_ = true;
  scheduled_ = false;
  // done_ is moved out under the lock, so a later Drain finds nothing to call.
  auto done = std::move(done_);
  lock.unlock();
  closedCv_.notify_all();
  if (done) done(outcome);
  return false;
}

}  // namespace kw::recfile
