#pragma once
// Copies the frames of a record file into AVI, MP4 or Matroska (chosen by the output's
// extension) without decoding: every video payload becomes one packet of the video
// stream (a key packet when the frame is a key frame), every audio payload one packet
// of the audio stream (always a key packet).
//
// Time stamps: in an AVI each stream counts its own samples from 0 (video frames at the
// header's frame rate; audio in sound samples). MP4 and Matroska take the frames' capture
// times, the file's first frame at 0, each stream's stamps strictly increasing.
//
// Progress, in order: (0, size) once the source and output are open; (offset, size)
// before every frame and once at the end of the source; then a last call with done set
// when the conversion ran to the end. A cancel (the flag non-zero, read before every
// frame and after every progress call) ends with a call without done and a shorter but
// complete output. A write failure ends with one call whose done is set unless the
// conversion was cancelled. A source or output that cannot be opened fails without any
// call.
//
// Threads: runs on the caller's thread; the progress function is called on it. Another
// thread or a signal handler may set the cancel flag at any time.
#include <cstdint>
#include <functional>
#include <string>

namespace kw::recfile {

struct ConvertProgress {
  int id = 0;
  uint64_t position = 0;  // source offset reached
  uint64_t size = 0;      // source file size
  bool done = false;
};

enum class ConvertStatus {
  kDone,
  kCancelled,
  kNoSource,      // missing, or no larger than its header
  kCannotOpen,    // the source exists but cannot be read
  kCannotCreate,  // the output or its streams cannot be set up
  kWriteFailed,   // writing the output failed part-way
};
const char* ConvertStatusText(ConvertStatus s);

struct ConvertResult {
  ConvertStatus status = ConvertStatus::kDone;
  int id = 0;                 // the conversion id the progress calls carried
  std::string detail;         // the failure's cause, when there is one
  uint64_t videoPackets = 0;  // packets written
  uint64_t keyPackets = 0;
  uint64_t audioPackets = 0;
  uint64_t skippedFrames = 0;  // audio payloads the output has no stream for
  bool endedAtDamage = false;  // the source ended in a damaged frame
  bool fpsGuessed = false;     // the header's frame rate was unusable; 25 taken
  std::string audioNote;       // why sound was left out, when it was
  bool ok() const { return status == ConvertStatus::kDone; }
};

using ConvertProgressFn = std::function<void(const ConvertProgress&)>;

// A progress value for a 32-bit callback: bytes while the size fits in an int32, KiB
// for larger sources, so position / size stays right.
int32_t ProgressUnits(uint64_t value, uint64_t size);

// A fresh conversion id, 0..0x7FFFFFFE.
int DrawConversionId();

// cancel may be null (no cancelling); it is cleared at the start. progress may be
// empty.
ConvertResult ConvertRecord(const std::string& src, const std::string& dst, int* cancel,
                            const ConvertProgressFn& progress);

}  // namespace kw::recfile
