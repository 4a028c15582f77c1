/*
 * Runs one step of file playback per Turn, chosen by the shared play-control state: pause and
 * unknown states wait, play reads and paces the next frame, fast and step modes move by key
 * frames, drag seeks to a byte position. A mode that completes moves the state on with Finish, a
 * compare-exchange that leaves in place a state the caller changed meanwhile. Show records the
 * shown frame's time and offset, which pacing and ExactStepBack rely on. A false return ends the
 * playback loop.
 */
#include "recfile/file_turns.h"

#include <algorithm>

#include "kwsdk/kwsdk.h"
#include "play/pacing.h"
#include "recfile/key_walk.h"

namespace kw::recfile {

bool FileTurns::Turn() {
  const int state = control_.state.load();
  switch (state) {
    case PS_None:
    case PS_Pause:
      host_.ShowAgain();
      host_.Wait(kPauseMs);
      return true;
    case PS_Play:
      return PlayTurn();
    case PS_Stop:
      StopTurn();
      return true;
    case PS_FastBackward:
      return BackTurn(state);
    case PS_StepBackward:
      return control_.exactStep ? ExactStepBack() : BackTurn(state);
    case PS_FastForward:
    case PS_StepForward:
      return ForwardTurn(state);
    case PS_DragPos:
      DragTurn();
      return true;
    default:
      // Not a state: wait for the caller to set one.
      host_.Wait(kPauseMs);
      return true;
  }
}

bool FileTurns::PlayTurn() {
  const uint64_t t0 = host_.NowMs();
  // End of file or a failed read moves the state to stop; the next turn's StopTurn rewinds.
  if (reader_.Next(frame_) != ReadResult::kFrame) {
    Finish(PS_Play, PS_Stop);
    return true;
  }
  host_.Progress(frame_.End());
  if (frame_.IsAudio()) {
    if (!host_.Muted()) host_.Handle(frame_);
    return true;
  }
  // Video is held back until the first key frame; frames that are neither audio nor video are
  // skipped.
  if (!frame_.IsVideo() || (!started_ && !frame_.IsKey())) return true;
  started_ = true;
  // Taken before Show overwrites it, so the wait covers the gap between the two pictures' times
  // less the time this turn spent.
  const uint64_t previous = previousTime_;
  Show(frame_);
  const auto spent = static_cast<uint32_t>(host_.NowMs() - t0);
  if (const uint32_t wait = FileWaitMs(previous, frame_.head.Time, spent)) host_.Wait(wait);
  return true;
}

void FileTurns::StopTurn() {
  host_.Stopped();
  reader_.Seek(RecordReader::kFirstFrame);
  Finish(PS_Stop, PS_Pause);
}

bool FileTurns::BackTurn(int state) {
  // False, ending playback, when there is no frame to step back from or StepBack finds none.
  if (!HaveCurrent() || StepBack(reader_, frame_, frame_) != WalkResult::kFound) return false;
  host_.Progress(frame_.End());
  if (frame_.IsKey()) Show(frame_);
  if (state == PS_FastBackward)
    host_.Wait(static_cast<uint32_t>(std::max(0, kFastStepMs / Speed())));
  else
    Finish(state, PS_Pause);
  return true;
}

bool FileTurns::ForwardTurn(int state) {
  if (reader_.Next(frame_) != ReadResult::kFrame) {
    Finish(state, PS_Stop);
    return true;
  }
  host_.Progress(frame_.End());
  if (!frame_.IsKey()) return true;  // passed over
  Show(frame_);
  if (state == PS_FastForward)
    host_.Wait(static_cast<uint32_t>(std::max(0, kFastStepMs / Speed())));
  else
    Finish(state, PS_Pause);
  return true;
}

bool FileTurns::ExactStepBack() {
  const uint64_t shown = shownOffset_;
  // Offset 0 means nothing has been shown yet, since Show records the shown frame's offset.
  if (shown == 0) return BackTurn(PS_StepBackward);  // no picture yet: step as usual
  if (reader_.ReadAt(shown, scratch_) != ReadResult::kFrame || !LinkUsable(scratch_)) return false;
  if (IsFirstKey(scratch_)) {  // nothing before it: shown again
    std::swap(frame_, scratch_);
    host_.Progress(frame_.End());
    Show(frame_);
    Finish(PS_StepBackward, PS_Pause);
    return true;
  }
  // The key frame a picture before `shown` can be decoded from.
  const uint64_t key = scratch_.head.LastIFramePos;
  // First pass: the last video frame before the one shown.
  uint64_t target = 0;
  if (!reader_.Seek(key)) return false;
  // Reads from the key frame up to the shown offset, remembering the last video frame's offset; 0
  // afterwards means none came before it.
  while (reader_.Position() < shown && reader_.Next(scratch_) == ReadResult::kFrame)
    if (scratch_.IsVideo()) target = scratch_.offset;
  if (target == 0 || !reader_.Seek(key)) return false;
  // Second pass: decode from the key frame on, show the target.
  while (reader_.Next(frame_) == ReadResult::kFrame && frame_.offset < target)
    if (frame_.IsVideo()) host_.DecodeQuietly(frame_);
  // A gap or a failed read leaves frame_ elsewhere, and that ends playback.
  if (frame_.offset != target) return false;
  host_.Progress(frame_.End());
  Show(frame_);
  Finish(PS_StepBackward, PS_Pause);
  return true;
}

void FileTurns::DragTurn() {
  const int p = control_.pos.load();
  // A position before the first frame rewinds to it and resumes play; one at or past the end
  // resumes play where the reader stands.
  if (p < 0 || static_cast<uint64_t>(p) < RecordReader::kFirstFrame) {
    reader_.Seek(RecordReader::kFirstFrame);
    Finish(PS_DragPos, PS_Play);
    return;
  }
  const auto target = static_cast<uint64_t>(p);
  if (target >= reader_.Size()) {
    Finish(PS_DragPos, PS_Play);
    return;
  }
  // Walks back when the target lies behind the read position, forward otherwise.
  const WalkResult found = target < reader_.Position() ? WalkBack(reader_, frame_, target, frame_)
                                                       : WalkForward(reader_, target, frame_);
  if (found != WalkResult::kFound) {
    // Searched again from where the file now stands; the wait keeps a broken link from
    // spinning the thread.
    host_.Wait(kPauseMs);
    return;
  }
  Show(frame_);
  Finish(PS_DragPos, PS_Play);
}

void FileTurns::Show(const RecordFrame& frame) {
  host_.Handle(frame);
  previousTime_ = frame.head.Time;
  shownOffset_ = frame.offset;
}

int FileTurns::Speed() {
  int speed = control_.speed.load();
  if (speed == 0) {
    // Stores the replacement only while the speed is still 0, so a speed set meanwhile is kept.
    control_.speed.compare_exchange_strong(speed, kZeroSpeedAs);
    speed = kZeroSpeedAs;
  }
  return speed;
}

void FileTurns::Finish(int from, int next) {
  control_.state.compare_exchange_strong(from, next);
}

bool FileTurns::HaveCurrent() {
  // Offset 0 means frame_ holds nothing yet; then the first frame is read into it.
  return frame_.offset != 0 ||
         reader_.ReadAt(RecordReader::kFirstFrame, frame_) == ReadResult::kFrame;
}

}  // namespace kw::recfile
