#pragma once
// RecordSegment: one record file on its way to disk. The receiving thread appends whole,
// already linked frames to the segment's pending bytes (a copy, nothing blocks); a disk
// thread of the DiskWriter writes them out, and at the end rewrites the header and closes
// the file. A file that cannot be created, a failed write (a full disk) or pending bytes
// beyond the cap (a disk that does not keep up) end the segment with an error: the file
// keeps every whole frame written before, its header is rewritten, and further appends
// are refused so the recording can end.
//
// Threads: Append, Close and the queries come from the recording's threads (under the
// recording's lock); Drain runs on one disk thread at a time (the DiskWriter makes sure);
// the segment's state is guarded by its own mutex, the file belongs to the disk thread.
// Shared ownership: the recording and the DiskWriter's queue both hold it, so a segment
// outlives the session that started it until its file is closed.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "recfile/record_file.h"

namespace kw::recfile {

class DiskWriter;

struct SegmentOutcome {
  std::string path;
  uint64_t length = 0;   // bytes in the closed file, header included
  bool removed = false;  // it held no frame and was deleted
  std::string error;     // empty unless the segment failed
};

class RecordSegment : public std::enable_shared_from_this<RecordSegment> {
 public:
  // Creates the file on the disk thread (a recording cut while frames arrive); false
  // with a reason when it cannot.
  using Opener = std::function<bool(RecordFile& file, std::string& error)>;
  // Called once on the disk thread when the file is closed, with no lock held.
  using Done = std::function<void(const SegmentOutcome&)>;

  static constexpr std::size_t kMaxPendingBytes = 32u << 20;

  // A segment for a file already created on the caller's thread.
  static std::shared_ptr<RecordSegment> ForFile(DiskWriter& disk, RecordFile file, Done done);
  // A segment whose file the disk thread creates first.
  static std::shared_ptr<RecordSegment> Deferred(DiskWriter& disk, Opener opener, Done done);

  // Queues bytes behind those already queued; false once the segment has failed or is
  // closing, or when the disk is too far behind (the segment then fails).
  bool Append(std::span<const uint8_t> bytes) { return Append(bytes, {}); }
  // The same for bytes given in two pieces (a frame's rewritten header and its payload).
  bool Append(std::span<const uint8_t> first, std::span<const uint8_t> second);
  // Queues the close: after the pending bytes, the header gets the length and stopTime.
  void Close(uint32_t stopTime);
  bool Failed() const;
  // Waits up to timeoutMs for the file to be closed; true when it is.
  bool WaitClosed(int timeoutMs);
  std::string Path() const;

  // Disk thread: writes what is pending (and closes when asked). Returns true when
  // more work arrived meanwhile and the segment should be drained again.
  bool Drain();

 private:
  RecordSegment(DiskWriter& disk, Opener opener, Done done);
  void Schedule(std::unique_lock<std::mutex>& lock);
  // Disk thread: ends the segment with error, keeping the whole frames written.
  void Fail(const std::string& error, uint64_t wholeEnd);

  DiskWriter& disk_;
  Opener opener_;
  Done done_;
  RecordFile file_;           // disk thread only
  std::vector<uint8_t> out_;  // disk thread only: the bytes being written

  mutable std::mutex m_;
  std::condition_variable closedCv_;
  std::vector<uint8_t> pending_;
  bool scheduled_ = false;
  bool closing_ = false;
  bool closed_ = false;
  bool failed_ = false;
  uint32_t stopTime_ = 0;
  std::string path_;
  std::string error_;
};

}  // namespace kw::recfile
