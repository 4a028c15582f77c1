// kwcli record: records a channel of a live device into record files.
#include <cstdio>
#include <string>

#include "commands.h"
#include "recording.h"
#include "session.h"

namespace kwcli {

// The request is parsed before the session is made, because the lambda hands PrepareRecording,
// with that request, to the Session to be called with a handle.
int RunRecord(const Options& o) {
  const RecordRequest r = ParseRecordRequest(o);
  Session s(o, [&r](int handle) { PrepareRecording(handle, r); });
  s.RequireChannel(r.chl);
  ConnectionWatch connection(s);
  std::string kind = r.alarm ? " as an alarm recording" : "";
  if (r.preAlarm > 0) kind += " with " + std::to_string(r.preAlarm) + " s from before it";
  std::printf("recording channel %d for %d s%s into %s\n", r.chl, r.seconds, kind.c_str(),
              r.out.c_str());
  std::fflush(stdout);
  const RecordOutcome outcome = RecordChannel(s.Handle(), r, &connection);
  // The files are listed before any error is raised, so a stop by signal or a failure still shows
  // what was written.
  PrintRecordFiles(outcome.files);
  // The exit code follows the shell convention of 128 plus the signal; for example SIGINT, signal
  // 2, exits with 130.
  if (outcome.signal != 0)
    throw CliError("stopped by signal " + std::to_string(outcome.signal) +
                       "; the files above are closed and complete",
                   128 + outcome.signal);
  // A lost connection is reported ahead of the recording's own failure text.
  connection.RequireConnected();
  if (!outcome.failure.empty()) throw CliError(outcome.failure);
  return 0;
}

}  // namespace kwcli
