#include "recfile/key_walk.h"

namespace kw::recfile {

bool LinkUsable(const RecordFrame& frame) {
  const uint64_t link = frame.head.LastIFramePos;
  if (link < RecordReader::kFirstFrame) return false;
  return link < frame.offset || (link == frame.offset && frame.IsKey());
}

WalkResult StepBack(RecordReader& reader, const RecordFrame& from, RecordFrame& out) {
  if (!LinkUsable(from)) return WalkResult::kFailed;
  const uint64_t link = from.head.LastIFramePos;
  if (&out != &from)
    return reader.ReadAt(link, out) == ReadResult::kFrame ? WalkResult::kFound
                                                          : WalkResult::kFailed;
  RecordFrame next;
  if (reader.ReadAt(link, next) != ReadResult::kFrame) return WalkResult::kFailed;
  out = std::move(next);
  return WalkResult::kFound;
}

WalkResult WalkBack(RecordReader& reader, const RecordFrame& from, uint64_t target,
                    RecordFrame& out) {
  // The walk reads only frame headers; the frame it stops at is read whole at the end.
  RecordFrame step;
  step.offset = from.offset;
  step.head = from.head;
  bool found = false, moved = false;
  // Every step goes strictly backwards, or stays on the first key frame, which ends
  // the walk: the loop is bounded by the number of frames before `from`.
  while (LinkUsable(step) && reader.HeadAt(step.head.LastIFramePos, step) == ReadResult::kFrame) {
    moved = true;
    if (step.IsKey() && (step.End() <= target || IsFirstKey(step))) {
      found = true;
      break;
    }
  }
  if (!moved) {
    if (&out != &from) out = from;
    return WalkResult::kFailed;
  }
  if (reader.ReadAt(step.offset, out) != ReadResult::kFrame) return WalkResult::kFailed;
  return found ? WalkResult::kFound : WalkResult::kFailed;
}

WalkResult WalkForward(RecordReader& reader, uint64_t target, RecordFrame& out) {
  while (reader.Next(out) == ReadResult::kFrame) {
    if (out.IsKey() && out.End() >= target) return WalkResult::kFound;
  }
  return WalkResult::kFailed;
}

}  // namespace kw::recfile
