#pragma once
// RecordReader: reads a record file frame by frame. A record file is untrusted input:
// every length and link in it is checked against the file's real size and a fixed
// bound before anything is read, so no frame is read past its buffer and no walk can
// loop. A file whose writer died (header length 0) plays to its last whole frame; a
// damaged tail ends the file.
//
// Threads: one object belongs to one thread at a time. It owns its file descriptor.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recfile/record_header.h"
#include "stream/frame_head.h"

namespace kw::recfile {

// One frame read from a file: where it starts, its header, and its whole bytes (the
// 24-byte header and the payload). The byte buffer is reused from frame to frame.
struct RecordFrame {
  uint64_t offset = 0;
  stream::TFrameHead head;
  std::vector<uint8_t> bytes;

  uint64_t End() const { return offset + head.TotalSize(); }
  bool IsVideo() const { return head.Flag == stream::kMarkerVideo; }
  bool IsAudio() const { return head.Flag == stream::kMarkerAudio; }
  bool IsKey() const { return IsVideo() && head.IsIFrame != 0; }
  std::span<const uint8_t> Payload() const {
    return std::span<const uint8_t>(bytes).subspan(stream::FrameHeadLayout::kSize);
  }
};

enum class OpenResult { kOk, kMissing, kTooSmall, kCannotOpen };
const char* OpenResultText(OpenResult r);

enum class ReadResult {
  kFrame,    // a whole frame was read
  kEnd,      // the file ends exactly here
  kDamaged,  // bytes remain that are not a whole, sound frame
};

// Why Next gave kDamaged.
enum class Damage {
  kNone,
  kPartialHeader,  // fewer than 24 bytes remain
  kBadMarker,      // the header names neither a video nor an audio frame
  kBadLength,      // Len is below 16 or beyond the largest frame accepted
  kPartialFrame,   // the frame runs past the end of the file
  kReadError,      // the system refused the read
  kBadOffset,      // ReadAt was given an offset in front of the first frame
};
const char* DamageText(Damage d);

class RecordReader {
 public:
  // The largest frame accepted, header included. Frames are stored as large as the
  // device sent them; this bound only keeps a damaged length from allocating without
  // limit.
  static constexpr uint32_t kMaxFrameBytes = 16u << 20;
  static constexpr uint64_t kFirstFrame = RHL::kSize;

  RecordReader() = default;
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Opens path, reads its header and positions at the first frame. The file must be
  // larger than its header.
  OpenResult Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  const RecordHeader& Header() const { return header_; }
  // The file's size, from the file system; a file that grows while it is read (a
  // recording in progress) is looked at again when a read reaches its end.
  uint64_t Size() const { return size_; }
  // Offset of the next frame Next reads.
  uint64_t Position() const { return pos_; }

  // Moves to pos; false (position unchanged) outside [256, size].
  bool Seek(uint64_t pos);
  // Reads the frame at the position and moves behind it. On kEnd and kDamaged the
  // position stays.
  ReadResult Next(RecordFrame& out);
  // Why the last Next or ReadAt gave kDamaged (kNone after a whole frame or the end).
  Damage LastDamage() const { return damage_; }
  // Seek to offset, then Next: the position ends behind that frame.
  ReadResult ReadAt(uint64_t offset, RecordFrame& out);
  // Only the header of the frame at offset, checked as Next checks a whole frame (the
  // frame must lie inside the file); out.bytes is left empty and the position stays.
  // Nothing changes in out unless a frame is given.
  ReadResult HeadAt(uint64_t offset, RecordFrame& out);

 private:
  // Re-reads the size from the file system; true when the file grew.
  bool Grew();
  // Reads and checks the 24-byte header at `at`: marker, length, and the whole frame
  // inside the file.
  ReadResult CheckedHead(uint64_t at, stream::TFrameHead& out);
  ReadResult Damaged(Damage d) {
    damage_ = d;
    return ReadResult::kDamaged;
  }

  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t pos_ = kFirstFrame;
  RecordHeader header_;
  Damage damage_ = Damage::kNone;
};

}  // namespace kw::recfile
