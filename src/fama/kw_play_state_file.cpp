// TKwPlay: the state file. Each call adds one section, named by the time, with the
// session's switches and flags, to "<data folder><DevIP>_<DataPort>.ini".
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fama/kw_play.h"
#include "platform/datetime.h"
#include "platform/file_util.h"
#include "platform/ini_file.h"
#include "platform/lib_clock.h"

namespace kw::fama {
namespace {

std::string Int(long long v) {
  return std::to_string(v);
}
std::string Bool(bool v) {
  return v ? "1" : "0";
}

}  // namespace

std::string TKwPlay::StateFilePath() const {
  return DataFolder() + DevIP.Get() + "_" + std::to_string(DataPort.load()) + ".ini";
}

bool TKwPlay::Debug() {
  const CalendarTime t = LocalCalendarNow();
  char section[32];
  std::snprintf(section, sizeof section, "%04d%02d%02d_%02d%02d%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  // The connections keep their descriptors to themselves; the handle keys carry each
  // connection's login session id instead (0 before the first login). No recording
  // records exist yet: no file handle is open and none is locked.
  const std::vector<std::pair<const char*, std::string>> keys = {
      {"Rec_NmlTimeLen", Int(Rec_NmlTimeLen)},
      {"Rec_AlmTimeLen", Int(Rec_AlmTimeLen)},
      {"Rec_AlmPrevTimeLen", Int(Rec_AlmPrevTimeLen)},
      {"skt_cmd.SktHandle", Int(skt_cmd_.SessionId())},
      {"skt_av.SktHandle", Int(skt_av_.SessionId())},
      {"skt_cmd.IsConn", Bool(skt_cmd_.IsLoggedIn())},
      {"skt_av.IsConn", Bool(skt_av_.IsLoggedIn())},
      {"VideoChlMask", Int(VideoChlMask)},
      {"AudioChlMask", Int(AudioChlMask)},
      {"SubVideoChlMask", Int(SubVideoChlMask)},
      {"RecNmlLst[0].Handle", Int(0)},
      {"RecNmlLst[0].Lock", Bool(false)},
      {"RecAlmLst[0].Handle", Int(0)},
      {"RecAlmLst[0].Lock", Bool(false)},
      {"IsNmlRec()", Bool(IsNmlRec(-1))},
      {"IsAlmRec()", Bool(IsAlmRec(-1))},
      {"IsAlarm()", Bool(IsAlarm(-1))},
      {"Timer.Interval", Int(tuning_.watchdogPeriod.count())},
      {"Timer.Enabled", Bool(WatchdogRunning())},
      {"IsConnect", Bool(IsConnect)},
      {"IsPlay", Bool(IsPlay)},
      {"Path_Nml", Path_Nml.Get()},
      {"Path_Alm", Path_Alm.Get()},
      {"Path_Snapshot", Path_Snapshot.Get()},
      {"AutoReConn", Bool(AutoReConn)},
  };
  const std::string path = StateFilePath();
  if (!EnsureFolder(DataFolder())) return false;
  IniFile ini = IniFile::Load(path).value_or(IniFile());
  for (const auto& [key, value] : keys) ini.Write(section, key, value);
  return ini.Save(path);
}

}  // namespace kw::fama
