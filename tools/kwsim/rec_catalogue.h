#pragma once
// The record files a simulated record server serves: every .ra2 file under its folder,
// named on the wire by its path relative to the folder with a leading "/" (so
// "/ch0/20261213_101500.ra2"), the names a TFTP or HTTP server rooted at the same folder
// serves. A file's channel is the number of a "chN" folder on its path, else the number
// after the last "_" of its name (the recorder's "<time>_<channel>.ra2"), else 0; it is an
// alarm recording when a folder on its path is called "alarm". Its times come from its
// record header, its size from the file system.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/rec_file_entry.h"
#include "remote/rec_search.h"

namespace kw::sim {

struct RecCatalogueFile {
  std::string path;  // on disk
  int channel = 0;
  uint8_t type = remote::kRecTypeNormal;
  remote::RecFileEntry entry;
};

// The files under dir, by start time then name. Files that are not record files (too
// small, unreadable) and names longer than an entry holds are left out.
std::vector<RecCatalogueFile> ScanRecords(const std::string& dir);

// Whether a file answers a search: same channel and type, and its time span overlaps
// from..to (a file still recording reaches into the future).
bool MatchesSearch(const RecCatalogueFile& file, const remote::RecSearchRequest& search);

// The disk path of a wire name under dir: a "/"-rooted relative path without "." or ".."
// pieces naming a regular file; nothing otherwise.
std::optional<std::string> ResolveRecordName(const std::string& dir, std::string_view name);

}  // namespace kw::sim
