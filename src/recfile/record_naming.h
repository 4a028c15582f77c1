#pragma once
// Where a recording's files go: <folder>/<device>/<yyyymmdd_hhnnss>_<channel>.ra2, with
// <device> the device's address and port ("192.168.1.10_3001"). Two files that would get
// the same name (a file cut within the second it began) never overwrite each other: the
// later one gets "-1", "-2", ... before the extension.
#include <cstdint>
#include <string>

#include "recfile/record_file.h"
#include "recfile/record_header.h"

namespace kw::recfile {

// The folder of the device's recordings under base ("/" added when missing); base itself
// when device is empty.
std::string RecordFolder(const std::string& base, const std::string& device);
// The file name for a recording of channel begun at localSeconds (seconds since 1970,
// local time).
std::string RecordFileName(const std::string& folder, int64_t localSeconds, int channel);

// Creates the folder with its missing parents and a new record file in it, with header.
// False with a reason when it cannot.
bool CreateRecordFile(const std::string& base, const std::string& device, int channel,
                      int64_t localSeconds, const RecordHeader& header, RecordFile& file,
                      std::string& error);

}  // namespace kw::recfile
