/*
 * Builds the folder and file name for a recording and creates the file, trying numbered names
 * while one is taken. CreateRecordFile calls RecordFolder, then RecordFileName, then
 * RecordFile::Create on each candidate path in turn.
 */
#include "recfile/record_naming.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/datetime.h"
#include "platform/file_util.h"

namespace kw::recfile {

namespace {
constexpr int kMaxSameName = 1000;
}

std::string RecordFolder(const std::string& base, const std::string& device) {
  std::string folder = base;
  // An empty base becomes "/", so base "" with device "cam" gives "/cam/".
  if (folder.empty() || folder.back() != '/') folder += '/';
  return device.empty() ? folder : folder + device + "/";
}

std::string RecordFileName(const std::string& folder, int64_t localSeconds, int channel) {
  const CalendarTime t = SecondsToCalendar(localSeconds);
  char name[64];
  std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d_%d", t.year, t.month, t.day, t.hour,
                t.minute, t.second, channel);
  return folder + name + ".ra2";
}

bool CreateRecordFile(const std::string& base, const std::string& device, int channel,
                      int64_t localSeconds, const RecordHeader& header, RecordFile& file,
                      std::string& error) {
  const std::string folder = RecordFolder(base, device);
  if (!EnsureFolder(folder)) {
    error = "cannot create the folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  const std::string name = RecordFileName(folder, localSeconds, channel);
  // Drops the four-character ".ra2" so that numbered names keep a single extension.
  const std::string stem = name.substr(0, name.size() - 4);
  // Up to kMaxSameName attempts: the plain name, then stem-1.ra2 through stem-999.ra2. Only
  // kExists moves on to the next name; a lock or any other failure stops at once.
  for (int n = 0; n < kMaxSameName; ++n) {
    const std::string path = n == 0 ? name : stem + "-" + std::to_string(n) + ".ra2";
    switch (file.Create(path, header)) {
      case RecordFile::Created::kOk:
        return true;
      case RecordFile::Created::kExists:
        continue;
      case RecordFile::Created::kLocked:
        error = "the record file " + path + " is locked by another writer";
        return false;
      case RecordFile::Created::kFailed:
        error = "cannot create the record file " + path + ": " + std::strerror(errno);
        return false;
    }
  }
  error = "too many record files named " + name;
  return false;
}

}  // namespace kw::recfile
