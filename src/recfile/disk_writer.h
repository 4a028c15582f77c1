#pragma once
// DiskWriter: the threads that write recordings to disk, so that the threads receiving
// live video never wait for a disk. Segments with pending bytes queue here; each is
// drained by one thread at a time, in turn with the others.
//
// Threads: Schedule from any thread; the writer threads are started at construction and
// joined at destruction, after every queued segment has been drained and closed.
// Shared() is the process-wide writer every session uses; it lives until the process
// ends, and a stop waits for its file to be written.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kw::recfile {

class RecordSegment;

class DiskWriter {
 public:
  explicit DiskWriter(int threads = 2);
  ~DiskWriter();
  DiskWriter(const DiskWriter&) = delete;
  DiskWriter& operator=(const DiskWriter&) = delete;

  static DiskWriter& Shared();

  void Schedule(std::shared_ptr<RecordSegment> segment);
  // Waits until every segment queued so far has been drained (files closed when their
  // close was queued).
  void Flush();

 private:
  void Run();

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<RecordSegment>> ready_;
  std::condition_variable idle_;
  int busy_ = 0;  // segments being drained right now
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kw::recfile
