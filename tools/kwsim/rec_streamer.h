#pragma once
// RecStreamer: what a simulated record server sends for one started file, following the
// play-control requests of its client:
//   play          every frame, paced by the time stamps at the given speed (1 when none)
//   pause, stop   nothing (stop also goes back to the first frame)
//   fast forward  the video key frames going on, paced at the given speed
//   fast backward the video key frames going back, paced at the given speed
//   step forward  the next video frame, then pause
//   step backward the key frame before the last frame sent, then pause
//   drag position from the video key frame at or after the given byte offset, playing
// Frames are sent as they are stored (their 24-byte header is the unit's framing); one
// longer than a stream unit may be (65535 body bytes) is skipped.
//
// Threads: belongs to the server connection's thread. Times are the caller's monotonic
// milliseconds.
#include <cstdint>
#include <span>
#include <string>

#include "recfile/record_reader.h"

namespace kw::sim {

class RecStreamer {
 public:
  explicit RecStreamer(bool unpaced = false) : unpaced_(unpaced) {}

  bool Open(const std::string& path);
  bool IsOpen() const { return reader_.IsOpen(); }
  const recfile::RecordHeader& Header() const { return reader_.Header(); }

  // Starts sending from the first frame at normal speed.
  void Start(uint64_t nowMs);
  // A play-control request.
  void Control(int32_t code, int32_t speed, int32_t position, uint64_t nowMs);

  struct Due {
    bool send = false;  // frame() is due now
    int waitMs = -1;    // otherwise: when to ask again (-1: only after a request)
  };
  Due Poll(uint64_t nowMs);
  // The frame Poll found due; SentIt moves past it.
  const recfile::RecordFrame& Frame() const { return pending_; }
  void SentIt();

  uint64_t SkippedOversized() const { return oversized_; }
  bool AtEnd() const { return atEnd_; }

 private:
  enum class Mode { kIdle, kPlay, kFastForward, kFastBackward, kStepForward, kStepBackward };
  // Reads the next frame the mode sends into pending_; false when there is none.
  bool Fetch();
  bool FetchForward(bool keysOnly, bool videoOnly);
  bool FetchBackward();
  void Anchor(uint64_t nowMs) { anchored_ = false, anchorAt_ = nowMs; }

  const bool unpaced_;
  recfile::RecordReader reader_;
  Mode mode_ = Mode::kIdle;
  int speed_ = 1;
  recfile::RecordFrame pending_;
  bool hasPending_ = false;
  recfile::RecordFrame last_;  // the last frame sent
  bool hasLast_ = false;
  bool atEnd_ = false;
  // Pacing: the frame time that went out at anchorAt_.
  bool anchored_ = false;
  uint64_t anchorAt_ = 0;
  uint64_t anchorTime_ = 0;
  uint64_t oversized_ = 0;
};

}  // namespace kw::sim
