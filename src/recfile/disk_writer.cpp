#include "recfile/disk_writer.h"

#include "recfile/record_segment.h"

namespace kw::recfile {

DiskWriter::DiskWriter(int threads) {
  for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { Run(); });
}

DiskWriter::~DiskWriter() {
  {
    std::lock_guard lock(m_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

DiskWriter& DiskWriter::Shared() {
  // Never destroyed: sessions still open while the process exits close their files
  // through it from their own destructors, whenever those run.
  static DiskWriter* writer = new DiskWriter;
  return *writer;
}

void DiskWriter::Schedule(std::shared_ptr<RecordSegment> segment) {
  {
    std::lock_guard lock(m_);
    ready_.push_back(std::move(segment));
  }
  cv_.notify_one();
}

void DiskWriter::Flush() {
  std::unique_lock lock(m_);
  idle_.wait(lock, [&] { return ready_.empty() && busy_ == 0; });
}

void DiskWriter::Run() {
  std::unique_lock lock(m_);
  while (true) {
    cv_.wait(lock, [&] { return stopping_ || !ready_.empty(); });
    if (ready_.empty()) return;  // stopping, and everything queued is done
    auto segment = std::move(ready_.front());
    ready_.pop_front();
    ++busy_;
    lock.unlock();
    // One turn per segment, then the others get theirs.
    const bool again = segment->Drain();
    // A finished segment is let go before the lock: its buffers are freed outside it.
    if (!again) segment.reset();
    lock.lock();
    --busy_;
    if (again) ready_.push_back(std::move(segment));
    if (ready_.empty() && busy_ == 0) idle_.notify_all();
  }
}

}  // namespace kw::recfile
