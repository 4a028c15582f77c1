#pragma once
// Searches over a record file's key frames without an index: backwards by following
// each frame's LastIFramePos link, forwards by reading on. A link is trusted only when it
// points into the file's frames and strictly before the frame that holds it (a key
// frame linking to itself is the file's first), so every walk ends.
#include <cstdint>

#include "recfile/record_reader.h"

namespace kw::recfile {

enum class WalkResult {
  kFound,   // out holds the key frame the search stopped at
  kFailed,  // a read failed or a link was broken; out holds the last frame read, if any
};

// The link of frame, when it is one a walk may follow: inside the file's frames and
// before the frame, or the frame itself for a key frame (the first key frame).
bool LinkUsable(const RecordFrame& frame);
// A key frame that links to itself: the first key frame of its file.
inline bool IsFirstKey(const RecordFrame& frame) {
  return frame.IsKey() && frame.head.LastIFramePos == frame.offset;
}

// From `from` (a frame already read), follows links back, reading only each frame's
// header, until a video key frame whose end is at or before target is read, or the first
// key frame is reached; that frame is then read whole into out. The reader ends behind
// the frame found.
WalkResult WalkBack(RecordReader& reader, const RecordFrame& from, uint64_t target,
                    RecordFrame& out);

// Reads on from the reader's position until a video key frame whose end is at or after
// target. kFailed at the end of the file or at damage.
WalkResult WalkForward(RecordReader& reader, uint64_t target, RecordFrame& out);

// One step back: reads the frame `from` links to. kFailed when the link is unusable or
// the read fails.
WalkResult StepBack(RecordReader& reader, const RecordFrame& from, RecordFrame& out);

}  // namespace kw::recfile
