/*
 * Writes a record file through a raw descriptor: Create makes it exclusively, takes a non-blocking
 * flock and writes the header, Append writes at end_ with pwrite, and Finish patches the header at
 * offset 0. end_ moves only by bytes actually written or by CutTo.
 */
#include "recfile/record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kw::recfile {

RecordFile::~RecordFile() {
  Reset();
}

RecordFile::RecordFile(RecordFile&& other) noexcept {
  *this = std::move(other);
}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    Reset();
    // other is left with -1, so its destructor closes nothing.
    fd_ = std::exchange(other.fd_, -1);
    end_ = other.end_;
    path_ = std::move(other.path_);
    header_ = other.header_;
  }
  return *this;
}

void RecordFile::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

RecordFile::Created RecordFile::Create(const std::string& path, const RecordHeader& header) {
  Reset();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST ? Created::kExists : Created::kFailed;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return Created::kLocked;
  }
  fd_ = fd;
  path_ = path;
  header_ = header;
  end_ = 0;
  // On a short header write the file is closed and removed, with errno kept across both.
  if (Append(header.bytes()) != RHL::kSize) {
    const int err = errno;
    Reset();
    ::unlink(path.c_str());
    errno = err;
    return Created::kFailed;
  }
  return Created::kOk;
}

std::size_t RecordFile::Append(std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  while (fd_ >= 0 && done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(end_));
    // EINTR retries; a zero-byte write is reported as ENOSPC so errno explains the short count.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
    end_ += static_cast<uint64_t>(n);
  }
  return done;
}

bool RecordFile::CutTo(uint64_t length) {
  if (fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(length)) != 0) return false;
  end_ = length;
  return true;
}

RecordFile::Finished RecordFile::Finish(uint32_t stopTime) {
  Finished f;
  if (fd_ < 0) return f;
  f.length = end_;
  header_.SetFileLength(static_cast<uint32_t>(end_));
  header_.SetStopTime(stopTime);
  const auto& b = header_.bytes();
  f.headerWritten = ::pwrite(fd_, b.data(), b.size(), 0) == static_cast<ssize_t>(b.size());
  Reset();
  // A file of no more than its 256-byte header holds no frame and is deleted.
  if (f.length <= RHL::kSize) f.removed = ::unlink(path_.c_str()) == 0;
  return f;
}

}  // namespace kw::recfile
