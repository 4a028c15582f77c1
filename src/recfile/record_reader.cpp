/*
 * Opens a record file, reads its header, and walks or jumps through its frames, checking each
 * frame header against the file size before the body is read. Open takes the size from stat, and
 * Grew re-reads it whenever a check would fail only because the file ended, so a file still being
 * written is followed. CheckedHead is the single gate for Next, HeadAt and ReadAt, and it records
 * the cause of any kDamaged result in damage_.
 */
#include "recfile/record_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kw::recfile {

using H = stream::FrameHeadLayout;

namespace {

// Reads exactly size bytes at offset; false on a short read or an error.
bool ReadFully(int fd, uint8_t* dst, std::size_t size, uint64_t offset) {
  // pread needs no shared file offset. EINTR retries, while zero (end of file) or any other error
  // gives false, so a file that shrank reads as a failure.
  while (size > 0) {
    const ssize_t n = ::pread(fd, dst, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    dst += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

const char* OpenResultText(OpenResult r) {
  switch (r) {
    case OpenResult::kOk:
      return "ok";
    case OpenResult::kMissing:
      return "the file does not exist";
    case OpenResult::kTooSmall:
      return "the file holds no frame (256 bytes or less)";
    case OpenResult::kCannotOpen:
      return "the file cannot be opened";
  }
  return "unknown";
}

const char* DamageText(Damage d) {
  switch (d) {
    case Damage::kNone:
      return "none";
    case Damage::kPartialHeader:
      return "partial frame header";
    case Damage::kBadMarker:
      return "bad frame marker";
    case Damage::kBadLength:
      return "bad frame length";
    case Damage::kPartialFrame:
      return "partial frame";
    case Damage::kReadError:
      return "read error";
    case Damage::kBadOffset:
      return "offset before the first frame";
  }
  return "unknown";
}

RecordReader::~RecordReader() {
  Close();
}

void RecordReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

OpenResult RecordReader::Open(const std::string& path) {
  Close();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return errno == ENOENT ? OpenResult::kMissing : OpenResult::kCannotOpen;
  if (!S_ISREG(st.st_mode)) return OpenResult::kCannotOpen;
  // A file no larger than its header holds no frame, so it is refused before it is opened.
  if (static_cast<uint64_t>(st.st_size) <= RHL::kSize) return OpenResult::kTooSmall;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return OpenResult::kCannotOpen;
  RecordHeader::Bytes head{};
  if (!ReadFully(fd, head.data(), head.size(), 0)) {
    ::close(fd);
    return OpenResult::kCannotOpen;
  }
  fd_ = fd;
  header_ = RecordHeader(head);
  size_ = static_cast<uint64_t>(st.st_size);
  pos_ = kFirstFrame;
  return OpenResult::kOk;
}

bool RecordReader::Grew() {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  const auto now = static_cast<uint64_t>(st.st_size);
  const bool grew = now > size_;
  size_ = now;
  return grew;
}

bool RecordReader::Seek(uint64_t pos) {
  // A position past the known size is accepted only when a fresh stat shows the file now reaches
  // it.
  if (fd_ < 0 || pos < kFirstFrame || (pos > size_ && !(Grew() && pos <= size_))) return false;
  pos_ = pos;
  return true;
}

ReadResult RecordReader::CheckedHead(uint64_t at, stream::TFrameHead& out) {
  damage_ = Damage::kNone;
  if (fd_ < 0) return ReadResult::kEnd;
  // When fewer bytes are left than a frame header needs, the size is re-read first. Example: with
  // size 1000 and at 990, 10 bytes remain and Grew runs; if the size is still 1000, the result is
  // kPartialHeader.
  if (size_ - std::min(size_, at) < H::kSize) Grew();
  if (at >= size_) return ReadResult::kEnd;
  if (size_ - at < H::kSize) return Damaged(Damage::kPartialHeader);
  uint8_t head[H::kSize];
  if (!ReadFully(fd_, head, sizeof head, at)) return Damaged(Damage::kReadError);
  const auto h = stream::TFrameHead::Read(head);
  if (!h || (h->Flag != stream::kMarkerVideo && h->Flag != stream::kMarkerAudio))
    return Damaged(Damage::kBadMarker);
  if (h->Len < H::kLenOverhead || h->TotalSize() > kMaxFrameBytes)
    return Damaged(Damage::kBadLength);
  const uint64_t total = h->TotalSize();
  // The frame body is checked against a size refreshed at most once, and only then is the header
  // handed out.
  if (size_ - at < total && !(Grew() && size_ - at >= total)) return Damaged(Damage::kPartialFrame);
  out = *h;
  return ReadResult::kFrame;
}

ReadResult RecordReader::Next(RecordFrame& out) {
  stream::TFrameHead h;
  if (const ReadResult r = CheckedHead(pos_, h); r != ReadResult::kFrame) return r;
  const uint64_t total = h.TotalSize();
  out.bytes.resize(total);
  // The checked header is written back into the buffer, and only the payload is read from the
  // file, right behind it.
  h.Write(out.bytes);
  // On a failed payload read pos_ does not move, so the next call tries the same frame again.
  if (!ReadFully(fd_, out.bytes.data() + H::kSize, total - H::kSize, pos_ + H::kSize))
    return Damaged(Damage::kReadError);
  out.offset = pos_;
  out.head = h;
  pos_ += total;
  return ReadResult::kFrame;
}

ReadResult RecordReader::HeadAt(uint64_t offset, RecordFrame& out) {
  damage_ = Damage::kNone;
  if (offset < kFirstFrame) return Damaged(Damage::kBadOffset);
  stream::TFrameHead h;
  if (const ReadResult r = CheckedHead(offset, h); r != ReadResult::kFrame) return r;
  out.offset = offset;
  out.head = h;
  out.bytes.clear();
  return ReadResult::kFrame;
}

ReadResult RecordReader::ReadAt(uint64_t offset, RecordFrame& out) {
  damage_ = Damage::kNone;
  // A refused Seek at or past the end counts as the end of the file; one in front of the first
  // frame counts as damage.
  if (!Seek(offset)) return offset >= size_ ? ReadResult::kEnd : Damaged(Damage::kBadOffset);
  return Next(out);
}

}  // namespace kw::recfile
