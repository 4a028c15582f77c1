#pragma once
// Recording one channel of a live session into record files, for kwcli record and
// kwcli demo. Files land in <out>/<address>_<port>/<yyyymmdd_hhnnss>_<chl>.ra2.
#include <string>
#include <vector>

#include "cli.h"

namespace kwcli {

struct RecordRequest {
  std::string out;  // base folder of the recordings
  int chl = 0;      // 0..31
  int seconds = 0;  // how long to record; with alarm, the alarm recording's length
  bool alarm = false;
  int preAlarm = 0;  // alarm only: seconds of frames from before the alarm start
};

// The request of `kwcli record`'s options; throws CliError when they do not make one.
RecordRequest ParseRecordRequest(const Options& o);

// Sets the folders and lengths on a play object before it connects (the pre-alarm
// cache is sized at the connect).
void PrepareRecording(int handle, const RecordRequest& r);

struct RecordOutcome {
  std::vector<std::string> files;  // the record files written, in name (time) order
  int signal = 0;                  // the stop signal that ended the recording early
  std::string failure;             // why the recording ended early or wrote nothing
};

// Plays the channel, records it as asked, stops, and returns once every file is closed
// on disk. SIGINT and SIGTERM end the recording early (files closed as usual). Throws
// CliError when the recording cannot start.
RecordOutcome RecordChannel(int handle, const RecordRequest& r);

// Prints each file with its size and frame counts, as the scanner finds them.
void PrintRecordFiles(const std::vector<std::string>& files);

}  // namespace kwcli
