#pragma once
#include <cstdio>

namespace kwcli {

class ConnectionWatch;

// Plays every channel of the session and prints frame rates once a second for the
// given seconds (0: until SIGINT or SIGTERM); returns the video frames seen. A lost
// connection is told on stderr by connection (when given) as soon as it shows.
int WatchSession(int handle, int seconds, std::FILE* out, ConnectionWatch* connection = nullptr);

}  // namespace kwcli
