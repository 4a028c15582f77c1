#pragma once
// When each frame of a playing session arrived (its video callback) and when each of its
// pictures was presented (the window's present callback), for the benchmarks that play
// live sessions. Frames before the first key frame are not counted (the decoder shows
// nothing before it), so the n-th frame counted is the n-th picture presented as long as
// no frame is lost on the way.
//
// A decoder may also keep back a picture at the start: the first picture of a stream
// whose size differs from the size the session expected (a sub-stream: the session
// expects the main stream's size) is not shown. With Match::kKeyAfterPicture the
// matching of frames to pictures begins at the first key frame that arrives once a
// picture has been presented, with the next picture presented (every earlier picture
// has been presented by then when the session keeps up); frames are still counted from
// the first key frame.
//
// Threads: Arrived is called by one thread (the session's receive thread) and Presented
// by one thread (the thread that draws its pictures); each publishes a time by counting
// it, so other threads read every entry below a count they loaded. Ownership: the times
// are kept in two arrays of a fixed capacity given at construction, left untouched (and
// so not resident) until written; times beyond the capacity are not recorded.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace kw::bench {

// Seconds on the steady clock.
inline double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The p-quantile (0..1) of the values, 0 when there are none.
inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

class FrameTimeline {
 public:
  enum class Match { kFromFirstKey, kKeyAfterPicture };

  explicit FrameTimeline(std::size_t capacity, Match match = Match::kFromFirstKey)
      : match_(match),
        capacity_(capacity),
        arrivedAt_(new double[capacity]),
        presentedAt_(new double[capacity]) {}
  FrameTimeline(const FrameTimeline&) = delete;
  FrameTimeline& operator=(const FrameTimeline&) = delete;

  // A video frame arrived; counted from the first key frame on.
  void Arrived(bool key) {
    keySeen_ = keySeen_ || key;
    if (!keySeen_) return;
    if (key && anchorFrame_.load(std::memory_order_relaxed) < 0) {
      const long presented = presents_.load(std::memory_order_acquire);
      if (match_ == Match::kFromFirstKey || presented > 0) {
        anchorPicture_ = match_ == Match::kFromFirstKey ? 0 : presented;
        anchorFrame_.store(frames_.load(std::memory_order_relaxed), std::memory_order_release);
      }
    }
    Record(arrivedAt_.get(), frames_);
  }
  void Presented() { Record(presentedAt_.get(), presents_); }

  long Frames() const { return frames_.load(std::memory_order_acquire); }
  long Presents() const { return presents_.load(std::memory_order_acquire); }

  // Of the first `frames` frames and `presents` pictures (counts loaded before), how
  // many arrived or were presented at or after `from`.
  long ArrivedSince(double from, long frames) const {
    return CountSince(arrivedAt_.get(), frames, from);
  }
  long PresentedSince(double from, long presents) const {
    return CountSince(presentedAt_.get(), presents, from);
  }

  // Of the counts loaded before, the frames matched with a picture not yet presented
  // (before the matching begins: the frames beyond the pictures).
  long Unshown(long frames, long presents) const {
    const auto [frame, picture] = Anchor(frames);
    return std::max(0L, (frames - frame) - (presents - picture));
  }

  // Appends the time from arrival to present (seconds) of every matched frame below
  // the counts whose picture was presented at or after `from`.
  void Latencies(double from, long frames, long presents, std::vector<double>& out) const {
    const auto [frame, picture] = Anchor(frames);
    for (long k = 0; frame + k < frames && picture + k < presents; ++k) {
      const double shown = presentedAt_[picture + k];
      if (shown >= from) out.push_back(shown - arrivedAt_[frame + k]);
    }
  }

 private:
  // The first matched frame and its picture, for a reader that loaded `frames`; both 0
  // while the matching has not begun within those frames.
  std::pair<long, long> Anchor(long frames) const {
    const long frame = anchorFrame_.load(std::memory_order_acquire);
    if (frame < 0 || frame >= frames) return {0, 0};
    return {frame, anchorPicture_};
  }

  void Record(double* times, std::atomic<long>& count) {
    const long n = count.load(std::memory_order_relaxed);
    if (static_cast<std::size_t>(n) >= capacity_) return;
    times[n] = SteadySeconds();
    count.store(n + 1, std::memory_order_release);
  }
  static long CountSince(const double* times, long n, double from) {
    return static_cast<long>(
        std::count_if(times, times + n, [from](double t) { return t >= from; }));
  }

  const Match match_;
  std::size_t capacity_;
  std::unique_ptr<double[]> arrivedAt_, presentedAt_;
  std::atomic<long> frames_{0}, presents_{0};
  bool keySeen_ = false;  // the arriving thread only
  // The first matched frame (-1 until the matching begins) and its picture; the
  // arriving thread writes the picture first and publishes both with the frame.
  std::atomic<long> anchorFrame_{-1};
  long anchorPicture_ = 0;
};

}  // namespace kw::bench
