#pragma once
// RecPlayRequests: the play-control requests a remote player's buttons and position bar
// make, with the rules that pick their speed and position:
// - every request repeats the last speed and position unless it sets them;
// - play, pause and the two steps set speed 1;
// - a fast button doubles its speed on each press; pressed after the other fast button
//   it starts again from 0; a result above 32, or 0, becomes 2 (2, 4, 8, 16, 32, 2, ...);
// - a drag of the position bar that lands more than a hundredth of the bar's maximum
//   away from the last set position pauses and then seeks there (PS_Pause, PS_DragPos);
//   a smaller one asks nothing;
// - the position of the frames shown becomes the last set position (SetPosition).
//
// Threads: the button members on one thread at a time (the player serialises them);
// SetPosition and Position on any thread.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kwsdk/kwsdk.h"

namespace kw::remote {

struct RecRequest {
  int32_t code = 0;
  int32_t speed = 0;
  int32_t position = 0;
  bool operator==(const RecRequest&) const = default;
};

class RecPlayRequests {
 public:
  static constexpr int kMaxFastSpeed = 32;

  RecRequest Play() { return Make(PS_Play, 1); }
  RecRequest Pause() { return Make(PS_Pause, 1); }
  RecRequest Stop() { return Make(PS_Stop, speed_); }
  RecRequest StepForward() { return Make(PS_StepForward, 1); }
  RecRequest StepBackward() { return Make(PS_StepBackward, 1); }
  // code: PS_FastForward or PS_FastBackward.
  RecRequest Fast(int32_t code) {
    if (code != lastFast_) fastSpeed_ = 0;
    lastFast_ = code;
    fastSpeed_ *= 2;
    if (fastSpeed_ > kMaxFastSpeed || fastSpeed_ == 0) fastSpeed_ = 2;
    return Make(code, fastSpeed_);
  }
  // The requests a drag of the bar to pos asks for, the bar's maximum being maximum:
  // none, or PS_Pause then PS_DragPos.
  std::vector<RecRequest> Drag(int32_t pos, int32_t maximum) {
    const int64_t moved = std::llabs(int64_t{pos} - position_);
    if (moved * 100 <= int64_t{maximum}) return {};
    std::vector<RecRequest> out{Make(PS_Pause, speed_)};
    position_ = pos;
    out.push_back(Make(PS_DragPos, speed_));
    return out;
  }

  void SetPosition(int32_t pos) { position_ = pos; }
  int32_t Position() const { return position_; }
  int32_t Speed() const { return speed_; }
  int32_t LastCode() const { return lastCode_; }

 private:
  RecRequest Make(int32_t code, int32_t speed) {
    speed_ = speed;
    lastCode_ = code;
    return {code, speed, position_};
  }

  std::atomic<int32_t> speed_{1};
  std::atomic<int32_t> position_{0};
  std::atomic<int32_t> lastCode_{0};
  int32_t lastFast_ = 0;
  int32_t fastSpeed_ = 0;
};

}  // namespace kw::remote
