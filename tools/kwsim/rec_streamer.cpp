/*
 * Plays one started record file in the mode the client's play-control requests select. Control
 * sets the mode and speed and moves the reader; Poll fetches the next frame that mode sends into
 * pending_ and says whether it is due now or in how many milliseconds. The caller then sends
 * Frame() and calls SentIt, which makes that frame last_ and ends a step. Pacing measures each
 * frame's stamp against the stamp that went out at an anchor time.
 */
#include "rec_streamer.h"

#include "kwsdk/kwsdk.h"
#include "recfile/key_walk.h"

namespace kw::sim {
namespace {

// The largest unit a record stream carries: 8 framing bytes and 65535 body bytes.
constexpr std::size_t kMaxUnit = 8 + 65535;
// A stamp gap beyond this starts the pacing anew.
constexpr uint64_t kJumpUs = 10'000'000;

}  // namespace

bool RecStreamer::Open(const std::string& path) {
  // The old file is closed and every sending state cleared before the new one opens, so nothing of
  // a previous file's play carries over.
  reader_.Close();
  mode_ = Mode::kIdle;
  hasPending_ = hasLast_ = atEnd_ = false;
  return reader_.Open(path) == recfile::OpenResult::kOk;
}

void RecStreamer::Start(uint64_t nowMs) {
  if (!reader_.IsOpen()) return;
  reader_.Seek(recfile::RecordReader::kFirstFrame);
  hasPending_ = hasLast_ = atEnd_ = false;
  mode_ = Mode::kPlay;
  speed_ = 1;
  // Anchor clears anchored_, so the first frame Poll finds goes out at once and becomes the pacing
  // reference.
  Anchor(nowMs);
}

void RecStreamer::Control(int32_t code, int32_t speed, int32_t position, uint64_t nowMs) {
  if (!reader_.IsOpen()) return;
  // A speed of zero or below counts as 1.
  const int s = speed > 0 ? speed : 1;
  // A frame fetched for another mode is read again by the new one.
  if (hasPending_) reader_.Seek(pending_.offset);
  hasPending_ = false;
  atEnd_ = false;
  // Every request restarts the pacing, so a new speed or direction is measured from the next frame
  // sent, not from the old anchor.
  Anchor(nowMs);
  switch (code) {
    case PS_Play:
      mode_ = Mode::kPlay;
      speed_ = s;
      break;
    case PS_Pause:
      mode_ = Mode::kIdle;
      break;
    case PS_Stop:
      mode_ = Mode::kIdle;
      reader_.Seek(recfile::RecordReader::kFirstFrame);
      // Dropping last_ makes a later step backward start from the frame at the reader's position,
      // which is now the first frame.
      hasLast_ = false;
      break;
    case PS_FastForward:
      mode_ = Mode::kFastForward;
      speed_ = s;
      break;
    case PS_FastBackward:
      mode_ = Mode::kFastBackward;
      speed_ = s;
      break;
    case PS_StepForward:
      mode_ = Mode::kStepForward;
      break;
    case PS_StepBackward:
      mode_ = Mode::kStepBackward;
      break;
    case PS_DragPos: {
      // The first video key frame at or after the offset; the play goes on from there.
      uint64_t at = recfile::RecordReader::kFirstFrame;
      recfile::RecordFrame f;
      bool found = false;
      // Example: position 5000 with key frames at 0 and 8000 resumes at 8000; a negative position
      // counts as 0 and resumes at the first key frame.
      while (reader_.HeadAt(at, f) == recfile::ReadResult::kFrame) {
        if (f.IsKey() && f.offset >= static_cast<uint64_t>(position < 0 ? 0 : position)) {
          found = true;
          break;
        }
        at = f.End();
      }
      reader_.Seek(found ? f.offset : at);
      hasLast_ = false;
      mode_ = Mode::kPlay;
      speed_ = 1;
      break;
    }
    default:
      break;
  }
}

bool RecStreamer::FetchForward(bool keysOnly, bool videoOnly) {
  for (;;) {
    if (reader_.Next(pending_) != recfile::ReadResult::kFrame) return false;
    // An oversized frame is counted and passed over in every forward mode, before the key and
    // video filters are applied.
    if (pending_.bytes.size() > kMaxUnit) {
      ++oversized_;
      continue;
    }
    if (keysOnly && !pending_.IsKey()) continue;
    if (videoOnly && !pending_.IsVideo()) continue;
    return true;
  }
}

bool RecStreamer::FetchBackward() {
  if (!hasLast_) {
    // Nothing sent yet: from the frame at the reader's position.
    if (reader_.HeadAt(reader_.Position(), last_) != recfile::ReadResult::kFrame) return false;
  } else if (recfile::IsFirstKey(last_)) {
    // At the first key frame there is nothing earlier, so backward play ends there.
    return false;
  }
  if (recfile::StepBack(reader_, last_, pending_) != recfile::WalkResult::kFound) return false;
  // The step must land on a key frame strictly before last_; anything else ends backward play
  // rather than repeating a frame or moving forward.
  if (!pending_.IsKey() || pending_.offset >= last_.offset) return false;
  // An oversized key frame is counted in oversized_ and is reported as no frame, which ends
  // backward play.
  return pending_.bytes.size() <= kMaxUnit || (++oversized_, false);
}

bool RecStreamer::Fetch() {
  switch (mode_) {
    case Mode::kPlay:
      return FetchForward(false, false);
    case Mode::kFastForward:
      return FetchForward(true, true);
    case Mode::kStepForward:
      return FetchForward(false, true);
    case Mode::kFastBackward:
    case Mode::kStepBackward:
      return FetchBackward();
    case Mode::kIdle:
      break;
  }
  return false;
}

RecStreamer::Due RecStreamer::Poll(uint64_t nowMs) {
  if (mode_ == Mode::kIdle || atEnd_) return {};
  if (!hasPending_) {
    if (!Fetch()) {
      atEnd_ = true;
      mode_ = Mode::kIdle;
      return {};
    }
    hasPending_ = true;
  }
  // Step modes and unpaced streams send each frame as soon as it is fetched.
  if (unpaced_ || mode_ == Mode::kStepForward || mode_ == Mode::kStepBackward) return {true, 0};
  const uint64_t t = pending_.head.Time;
  const uint64_t gap = t > anchorTime_ ? t - anchorTime_ : anchorTime_ - t;
  const bool backward = mode_ == Mode::kFastBackward;
  // A new anchor is taken on the first frame after Anchor, on a stamp jump longer than 10 s times
  // the speed (40 s at speed 4), or when the stamp runs against the direction of play; that frame
  // is due at once.
  if (!anchored_ || gap > kJumpUs * static_cast<uint64_t>(speed_) ||
      (!backward && t < anchorTime_) || (backward && t > anchorTime_)) {
    anchored_ = true;
    anchorAt_ = nowMs;
    anchorTime_ = t;
    return {true, 0};
  }
  // Stamps are in microseconds. Example: anchor stamp 1,000,000 sent at 5000 ms, next stamp
  // 1,500,000 at speed 2: gap 500,000 us, 500 ms halved to 250, so it is due at 5250 ms.
  const uint64_t due = anchorAt_ + gap / 1000 / static_cast<uint64_t>(speed_);
  if (due <= nowMs) return {true, 0};
  return {false, static_cast<int>(due - nowMs)};
}

void RecStreamer::SentIt() {
  if (!hasPending_) return;
  last_ = pending_;
  hasLast_ = true;
  hasPending_ = false;
  // A step sends one frame and then waits for the next request.
  if (mode_ == Mode::kStepForward || mode_ == Mode::kStepBackward) mode_ = Mode::kIdle;
}

}  // namespace kw::sim
