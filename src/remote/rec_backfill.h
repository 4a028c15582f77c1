#pragma once
// Backfill of a local recording folder: the stretches of a time window that no local
// record file of a channel covers, and record files cut from a recording fetched from
// the device to exactly such a stretch, so that a network outage leaves no hole in the
// archive.
//
// Threads: plain functions on the caller's thread; they read and write files.
#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace kw::remote
