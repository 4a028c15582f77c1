#pragma once
// A one-line progress bar on stderr, redrawn in place ("\r") when its percentage
// changes. Finish draws it at 100 % and ends its line; EndProgressLine ends the line of
// a bar cut short, so that what follows (an error) starts on a line of its own.
// Threads: Show and Finish may run on any one thread at a time (the upload's progress
// comes on the library's event loop); EndProgressLine on any thread.
#include <cstdint>

namespace kwcli {

class ProgressBar {
 public:
  // done of total bytes.
  void Show(uint64_t done, uint64_t total);
  // Draws the bar at 100 % and ends its line.
  void Finish();

 private:
  int shown_ = -1;
  uint64_t total_ = 0;
};

// Ends the line of a bar that was drawn and not finished; nothing otherwise.
void EndProgressLine();

}  // namespace kwcli
