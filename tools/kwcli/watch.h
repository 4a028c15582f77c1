#pragma once
#include <cstdio>

namespace kwcli {

// Plays every channel of the session and prints frame rates once a second for the
// given seconds (0: until interrupted); returns the video frames seen.
int WatchSession(int handle, int seconds, std::FILE* out);

}  // namespace kwcli
