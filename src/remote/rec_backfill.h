#pragma once
// Backfill of a local recording folder: the stretches of a time window that no local
// record file of a channel covers, and record files cut from a recording fetched from
// the device to exactly such a stretch, so that a network outage leaves no hole in the
// archive.
//
// Threads: plain functions on the caller's thread; they read and write files.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "remote/rec_download.h"

namespace kw::remote {

// A stretch of time [from, to) in seconds since 1970, local time.
struct Stretch {
  int64_t from = 0;
  int64_t to = 0;
  bool operator==(const Stretch&) const = default;
};

// The stretches the record files of channel under folder (and its sub-folders) cover,
// sorted and merged: each file from its first frame's second to the second after its
// last frame. Partial downloads (".part") and files that are not record files are left
// out.
std::vector<Stretch> LocalCoverage(const std::string& folder, int channel);

// The parts of window that covered leaves open; a hole shorter than minHoleSeconds (the
// moment between two files of one recording) is not counted.
std::vector<Stretch> MissingStretches(const std::vector<Stretch>& covered, Stretch window,
                                      int64_t minHoleSeconds);

struct CutResult {
  std::string path;     // the new file; empty when nothing of the stretch was in source
  uint64_t frames = 0;  // frames written
  std::string error;    // empty unless it failed
};

// Writes the frames of the record file source that fall into stretch to a new record
// file of channel in folder (named by its first frame's time, as recordings are). The
// new file begins with the latest key frame at or before the stretch's start, so its
// first picture decodes, and ends with the last frame before the stretch's end; only
// frames of channel are taken. Each frame's key-frame link is set anew for its place in
// the new file.
CutResult CutRecord(const std::string& source, Stretch stretch, const std::string& folder,
                    int channel);

// A recording the record server listed: its name there and the seconds it spans (end 0:
// still recording).
struct RemoteRecording {
  std::string name;
  int64_t start = 0;
  int64_t end = 0;
  uint64_t size = 0;
};

// How a backfill reaches the record server: searching a window, and fetching one
// recording to a local file (the download's own rules: nothing left on failure).
struct BackfillSteps {
  std::function<std::vector<RemoteRecording>(Stretch window, std::string& error)> search;
  std::function<DownloadResult(const RemoteRecording& rec, const std::string& localPath)> fetch;
  // Told before each fetch: which recording, and how many of how many.
  std::function<void(const RemoteRecording& rec, int index, int count)> fetching;
};

struct BackfillReport {
  std::vector<Stretch> holes;         // what was missing before
  std::vector<std::string> written;   // the new record files
  int fetched = 0;                    // recordings downloaded
  std::vector<Stretch> stillMissing;  // holes the server had nothing for
  std::vector<std::string> errors;    // searches, downloads or cuts that failed
};

// Fills the holes of channel's recordings in folder within window from the record
// server: finds the holes, searches the window, fetches each recording that overlaps a
// hole into a temporary file in folder, cuts it to each hole it overlaps (CutRecord) and
// removes it. Holes shorter than minHoleSeconds are left alone.
BackfillReport Backfill(const std::string& folder, int channel, Stretch window,
                        int64_t minHoleSeconds, const BackfillSteps& steps);

}  // namespace kw::remote
