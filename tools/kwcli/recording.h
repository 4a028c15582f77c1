#pragma once
// Recording one channel of a live session into record files, for kwcli record and
// kwcli demo. Files land in <out>/<yyyymmdd_hhnnss>_<chl>.ra2 (no folder per device).
#include <string>
#include <vector>

#include "cli.h"

namespace kwcli {

class ConnectionWatch;

struct RecordRequest {
  std::string out;       // the folder the record files go into
  int timeoutMs = 5000;  // the longest wait for the first frame and the first key frame
  int chl = 0;           // 0..31
  int seconds = 0;       // how long to record; with alarm, the alarm recording's length
  bool alarm = false;
  int preAlarm = 0;  // alarm only: seconds of frames from before the alarm start
};

// The request of `kwcli record`'s options; throws CliError when they do not make one.
RecordRequest ParseRecordRequest(const Options& o);

// Sets the folders and lengths on a play object before it connects (the pre-alarm
// cache is sized at the connect); throws CliError (kExitFileError) when out cannot be
// made or written.
void PrepareRecording(int handle, const RecordRequest& r);

struct RecordOutcome {
  std::vector<std::string> files;  // the record files written, in name (time) order
  int signal = 0;                  // the stop signal that ended the recording early
  std::string failure;             // why the recording ended early or wrote nothing
};

// Plays the channel, records it as asked, stops, and returns once every file is closed
// on disk. SIGINT and SIGTERM end the recording early (files closed as usual). Throws
// CliError when the recording cannot start.
// Losses of the connection are told through connection (may be null) as they show.
RecordOutcome RecordChannel(int handle, const RecordRequest& r,
                            ConnectionWatch* connection = nullptr);

// Prints each file with its size and frame counts, as the scanner finds them.
void PrintRecordFiles(const std::vector<std::string>& files);

}  // namespace kwcli
