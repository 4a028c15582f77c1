/*
 * Draws a forty-cell percentage bar on stderr and redraws it only when the whole percent changes.
 * A file-wide flag records that a drawn line is still open, so EndProgressLine can end it with a
 * single newline. Show computes the percent; Finish forces 100 and then ends the line.
 */
#include "progress.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace kwcli {
namespace {

// Whether a bar's line is open on stderr (drawn, not yet ended).
std::atomic<bool> gLineOpen{false};

void Draw(int percent, uint64_t done, uint64_t total) {
  constexpr int kWidth = 40;
  // Integer division floors the cells: at 37 % of 40 cells, 1480 / 100 gives 14 filled.
  const int filled = percent * kWidth / 100;
  std::fprintf(stderr, "\r[%.*s%*s] %3d%% %.1f/%.1f MB", filled,
               "########################################", kWidth - filled, "", percent,
               static_cast<double>(done) / 1e6, static_cast<double>(total) / 1e6);
  std::fflush(stderr);
  gLineOpen = true;
}

}  // namespace

void ProgressBar::Show(uint64_t done, uint64_t total) {
  total_ = total;
  // A zero total counts as complete, and done beyond total is capped at 100.
  const int percent =
      total == 0 ? 100 : static_cast<int>(std::min<uint64_t>(100, done * 100 / total));
  if (percent == shown_) return;
  shown_ = percent;
  Draw(percent, std::min(done, total), total);
}

void ProgressBar::Finish() {
  if (shown_ != 100) Draw(100, total_, total_);
  shown_ = 100;
  EndProgressLine();
}

void EndProgressLine() {
  // The exchange clears the flag in the same step it reads it, so two callers cannot both print
  // the newline.
  if (gLineOpen.exchange(false)) {
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
}

}  // namespace kwcli
