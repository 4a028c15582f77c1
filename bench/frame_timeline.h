#pragma once
// When each frame of a playing session arrived (its video callback) and when each of its
// pictures was presented (the window's present callback), for the benchmarks that play
// live sessions. Frames before the first key frame are not counted (the decoder shows
// nothing before it), so the n-th frame counted is the n-th picture presented as long as
// no frame is lost on the way.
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
  explicit FrameTimeline(std::size_t capacity)
      : capacity_(capacity), arrivedAt_(new double[capacity]), presentedAt_(new double[capacity]) {}
  FrameTimeline(const FrameTimeline&) = delete;
  FrameTimeline& operator=(const FrameTimeline&) = delete;

  // A video frame arrived; counted from the first key frame on.
  void Arrived(bool key) {
    keySeen_ = keySeen_ || key;
    if (keySeen_) Record(arrivedAt_.get(), frames_);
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

  // Appends the time from arrival to present (seconds) of every picture k below both
  // counts that was presented at or after `from`.
  void Latencies(double from, long frames, long presents, std::vector<double>& out) const {
    for (long k = 0; k < presents && k < frames; ++k) {
      const auto i = static_cast<std::size_t>(k);
      if (presentedAt_[i] >= from) out.push_back(presentedAt_[i] - arrivedAt_[i]);
    }
  }

 private:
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

  std::size_t capacity_;
  std::unique_ptr<double[]> arrivedAt_, presentedAt_;
  std::atomic<long> frames_{0}, presents_{0};
  bool keySeen_ = false;  // the arriving thread only
};

}  // namespace kw::bench
