#pragma once
// FileTurns: what a file player's playback thread does in one turn, by the play-control
// state (TxPlayCtrl):
//
//   PS_None, PS_Pause   show the current picture again, wait 30 ms
//   PS_Play             read the next frame and handle it; pictures are paced by their
//                       time stamps (FileWaitMs); the end of the file leads to PS_Stop
//   PS_Stop             stop notice, rewind to the first frame, PS_Pause
//   PS_FastBackward     read the key frame the current frame links to, show it, wait
//                       300 / speed ms
//   PS_FastForward      read the next frame; only key frames are shown, each followed by
//                       the same wait
//   PS_StepBackward     as fast backward once, then PS_Pause; with exact steps, the
//                       picture before the one shown (decoded on from the key frame
//                       before it), then PS_Pause
//   PS_StepForward      read on to the next key frame, show it, PS_Pause
//   PS_DragPos          seek the key frame nearest a byte position (key_walk.h) and play
//                       from there
//   any other value     wait for a valid state (woken by the next control change)
//
// Every frame read while playing, winding or stepping is reported as progress. A speed
// of 0 is taken, and stored, as 2. The thread's own state changes (PS_Stop to PS_Pause,
// a finished step) are made only if the caller has not set another state meanwhile.
//
// Threads: Turn runs on the playback thread only; PlayControl is written by the caller's
// threads and read by the playback thread.
#include <atomic>
#include <cstdint>

#include "recfile/record_reader.h"

namespace kw::recfile {

// The play-control values the caller sets and the playback thread follows.
struct PlayControl {
  std::atomic<int> state{1};  // PS_Play
  std::atomic<int> speed{0};
  std::atomic<int> pos{0};
  std::atomic<bool> exactStep{false};
};

// What a turn asks of the player around it.
class TurnHost {
 public:
  virtual ~TurnHost() = default;
  // Progress: the file offset after the frame just read.
  virtual void Progress(uint64_t offsetAfter) = 0;
  // The stop notice, before rewinding.
  virtual void Stopped() = 0;
  // Raises the frame's callback, decodes it and shows a picture.
  virtual void Handle(const RecordFrame& frame) = 0;
  // Decodes a video frame without showing it or raising its callback.
  virtual void DecodeQuietly(const RecordFrame& frame) = 0;
  // Shows the current picture again.
  virtual void ShowAgain() = 0;
  // Waits up to ms; ends early when the player stops or the control changes.
  virtual void Wait(uint32_t ms) = 0;
  virtual bool Muted() const = 0;
  virtual uint64_t NowMs() const = 0;
};

class FileTurns {
 public:
  static constexpr uint32_t kPauseMs = 30;
  static constexpr int kFastStepMs = 300;
  static constexpr int kZeroSpeedAs = 2;

  FileTurns(RecordReader& reader, PlayControl& control, TurnHost& host)
      : reader_(reader), control_(control), host_(host) {}

  // One turn; false when the thread is to end (a failed read while winding or stepping
  // backward).
  bool Turn();

  // The offset of the frame of the picture shown last; 0 before the first.
  uint64_t ShownOffset() const { return shownOffset_; }

 private:
  bool PlayTurn();
  bool BackTurn(int state);
  bool ForwardTurn(int state);
  bool ExactStepBack();
  void DragTurn();
  void StopTurn();

  // Handles a video frame that is shown and takes its time as the previous one.
  void Show(const RecordFrame& frame);
  // The caller's speed, with 0 replaced by 2 (and stored).
  int Speed();
  // Sets next only while the state is still from (the caller may have set another).
  void Finish(int from, int next);
  // Reads the first frame when none has been read yet.
  bool HaveCurrent();

  RecordReader& reader_;
  PlayControl& control_;
  TurnHost& host_;
  RecordFrame frame_;          // the current frame (the last one read)
  RecordFrame scratch_;        // frames read by an exact step's first pass
  bool started_ = false;       // a key frame has been handled while playing
  uint64_t previousTime_ = 0;  // time stamp of the last picture shown (microseconds)
  uint64_t shownOffset_ = 0;
};

}  // namespace kw::recfile
