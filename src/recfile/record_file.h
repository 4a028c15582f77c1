#pragma once
// RecordFile: one record file on disk while it is written. It is created new (never over
// an existing file), locked against other writers with an advisory lock for as long as
// it is open, and begins with its 256-byte header. Finish rewrites the header with the
// file's length and stop time and closes it; a file that holds no frame is removed.
//
// Threads: one thread at a time (the disk thread of its recording). Owns the descriptor.
#include <cstdint>
#include <span>
#include <string>

#include "recfile/record_header.h"

namespace kw::recfile {

class RecordFile {
 public:
  enum class Created { kOk, kExists, kFailed, kLocked };

  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;

  // Creates path (its folder must exist) and writes header. errno tells why on kFailed.
  Created Create(const std::string& path, const RecordHeader& header);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  // Where the next Append lands.
  uint64_t End() const { return end_; }

  // Appends bytes; returns how many were written (all of them unless the disk failed;
  // errno tells why).
  std::size_t Append(std::span<const uint8_t> bytes);
  // Cuts the file back to length (a partly written frame after a failure).
  bool CutTo(uint64_t length);

  struct Finished {
    uint64_t length = 0;   // bytes in the file, header included
    bool removed = false;  // it held no frame and was deleted
    bool headerWritten = false;
  };
  // Rewrites the header (length, stop time), closes the file and removes it when it
  // holds no frame.
  Finished Finish(uint32_t stopTime);

 private:
  void Reset();

  int fd_ = -1;
  uint64_t end_ = 0;
  std::string path_;
  RecordHeader header_;
};

}  // namespace kw::recfile
