// kwcli info and kwcli cfg: configuration records as JSON with named fields.
#include <cerrno>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <vector>

#include "commands.h"
#include "fama/records/catalogue.h"
#include "fama/records/records.h"
#include "kwsdk/kwsdk.h"
#include "session.h"

namespace kwcli {
namespace {

using kw::rec::RecordId;
using Getter = unsigned char (*)(int, void*);
using Setter = unsigned char (*)(int, void*);
using ChlGetter = unsigned char (*)(int, void*, int);

// How the command-line tool reaches each record through the C interface.
struct RecordAccess {
  // Selects the catalogue entry; Info(id) supplies both the record's name, used in messages, and
  // its byte size, used to size the read buffer.
  RecordId id;
  // Getter for records the device holds once; null for the per-channel records, which use getChl
  // instead.
  Getter get;
  // Null where the record cannot be written, as for DevState; RunCfg refuses a set when this and
  // setChl are both null.
  Setter set;
  // A getter that also takes the channel number; a non-null value is what marks a record as
  // per-channel (see PerChannel).
  ChlGetter getChl;
  // Typed as ChlGetter because a per-channel setter has the same signature (handle, buffer,
  // channel).
  ChlGetter setChl;
};

// Each row fills either the get/set pair or the getChl/setChl pair, never both; the row order is
// also the order of the names listed when a record name is unknown.
const RecordAccess kAccess[] = {
    {RecordId::NetCfg, KwNet_Get_NetCfg, KwNet_Set_NetCfg, nullptr, nullptr},
    {RecordId::DevInfo, KwNet_Get_DevInfo, KwNet_Set_DevInfo, nullptr, nullptr},
    {RecordId::UserCfg, KwNet_Get_UserCfg, KwNet_Set_UserCfg, nullptr, nullptr},
    {RecordId::AlmCfg, KwNet_Get_AlmCfg, KwNet_Set_AlmCfg, nullptr, nullptr},
    {RecordId::RS485Cfg, KwNet_Get_RS485Cfg, KwNet_Set_RS485Cfg, nullptr, nullptr},
    {RecordId::DiDoCfg, KwNet_Get_DiDoCfg, KwNet_Set_DiDoCfg, nullptr, nullptr},
    {RecordId::FTPCfg, KwNet_Get_FTPCfg, KwNet_Set_FTPCfg, nullptr, nullptr},
    {RecordId::SMTPCfg, KwNet_Get_SMTPCfg, KwNet_Set_SMTPCfg, nullptr, nullptr},
    {RecordId::DevState, KwNet_Get_DevState, nullptr, nullptr, nullptr},
    {RecordId::VideoCfg, nullptr, nullptr, KwNet_Get_VideoCfg, KwNet_Set_VideoCfg},
    {RecordId::AudioCfg, nullptr, nullptr, KwNet_Get_AudioCfg, KwNet_Set_AudioCfg},
    {RecordId::MDCfg, nullptr, nullptr, KwNet_Get_MDCfg, KwNet_Set_MDCfg},
    {RecordId::HideAreaCfg, nullptr, nullptr, KwNet_Get_HideAreaCfg, KwNet_Set_HideAreaCfg},
    {RecordId::RecCfg, nullptr, nullptr, KwNet_Get_RecCfg, KwNet_Set_RecCfg},
};

// A name the catalogue does not know, and a known record that has no row here, both end in the
// same usage error; it lists every record in kAccess, e.g. "unknown record 'X'; records: NetCfg
// DevInfo ...".
const RecordAccess& AccessFor(const std::string& name) {
  const auto id = kw::rec::RecordByName(name);
  if (id)
    for (const RecordAccess& a : kAccess)
      if (a.id == *id) return a;
  std::string known;
  for (const RecordAccess& a : kAccess) {
    known += ' ';
    known += kw::rec::Info(a.id).name;
  }
  throw CliError("unknown record '" + name + "'; records:" + known, kExitUsage);
}

// The record as the device holds it; false when it could not be read.
bool Read(int handle, const RecordAccess& a, int chl, std::vector<uint8_t>& buf) {
  // The buffer is resized to the catalogue's size for this record and zero-filled before every
  // read, so the getter always writes into a buffer of the record's exact size.
  buf.assign(kw::rec::Info(a.id).size, 0);
  // Whole-device records ignore chl; a non-zero result of the C call counts as success.
  return a.get ? a.get(handle, buf.data()) : a.getChl(handle, buf.data(), chl);
}

// Unlike the handle overload, a failure here becomes the session's RequestFailed error, naming the
// record.
std::vector<uint8_t> Read(const Session& s, const RecordAccess& a, int chl) {
  std::vector<uint8_t> buf;
  if (!Read(s.Handle(), a, chl, buf))
    throw s.RequestFailed("the request for " + std::string(kw::rec::Info(a.id).name));
  return buf;
}

// Callers use this to check, through RequireChannel, that the device has the channel before
// reading or writing.
bool PerChannel(const RecordAccess& a) {
  return a.getChl != nullptr;
}

nlohmann::json LoadJson(const std::string& path) {
  // errno is cleared first so FileError reports the reason for this failed open, not a value left
  // over from an earlier call.
  errno = 0;
  std::ifstream in(path);
  if (!in) throw FileError("cannot read " + path, errno);
  try {
    return nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    // A parse error counts as a plain failure (kExitFailure), not a file error, and carries the
    // parser's message.
    throw CliError(path + ": not valid JSON (" + e.what() + ")");
  }
}

}  // namespace

// Takes a bare handle with no Session, so a failed read becomes a plain CliError; the demo and
// DeviceChannels use it.
nlohmann::json RecordJson(int handle, const std::string& name, int chl) {
  const RecordAccess& a = AccessFor(name);
  std::vector<uint8_t> buf;
  if (!Read(handle, a, chl, buf))
    throw CliError("the device did not answer the request for " + name);
  return kw::rec::ToJson(a.id, buf);
}

int DeviceChannels(int handle) {
  // Missing "channels" field gives 0; an unreadable DevInfo throws instead.
  return RecordJson(handle, "DevInfo", 0).value("channels", 0);
}

// Unlike DeviceChannels, this never throws on a failed read: it returns 0, which callers can take
// as "unknown".
int DeviceType(int handle) {
  std::vector<uint8_t> buf;
  if (!Read(handle, AccessFor("DevInfo"), 0, buf)) return 0;
  return kw::rec::ToJson(RecordId::DevInfo, buf).value("devType", 0);
}

int RunInfo(const Options& o) {
  Session s(o);
  const nlohmann::json info = kw::rec::ToJson(RecordId::DevInfo, Read(s, AccessFor("DevInfo"), 0));
  int w = 0, h = 0;
  const bool sized = KwNet_GetResolution(s.Handle(), &w, &h);
  const int connections = KwNet_Get_UserConnTotal(s.Handle());
  if (o.Switch("json")) {
    nlohmann::json doc = {{"device", info}, {"user_connections", connections}};
    // The "picture" key is always present; it is null when the resolution could not be read.
    doc["picture"] = sized ? nlohmann::json{{"width", w}, {"height", h}} : nlohmann::json();
    std::cout << doc.dump(2) << "\n";
    return 0;
  }
  std::cout << info.dump(2) << "\n";
  if (sized) std::cout << "picture: " << w << "x" << h << "\n";
  std::cout << "user connections: " << connections << "\n";
  return 0;
}

int RunCfg(const Options& o) {
  // args[0] and args[1] are indexed without checks because ParseOptions has already checked the
  // argument count.
  if (o.args[0] != "get" && o.args[0] != "set")
    throw CliError("cfg takes get or set, not " + o.args[0], kExitUsage);
  const RecordAccess& a = AccessFor(o.args[1]);
  const int chl = o.IntFlag("chl", 0);
  // The channel range is checked before any connection is made, so a bad --chl fails quickly as a
  // usage error.
  if (chl < 0 || chl >= kw::rec::kMaxChannels) throw CliError("--chl must be 0..63", kExitUsage);
  if (o.args[0] == "get") {
    Session s(o);
    if (PerChannel(a)) s.RequireChannel(chl);
    std::cout << kw::rec::ToJson(a.id, Read(s, a, chl)).dump(2) << "\n";
    return 0;
  }
  // Writability and the --json file are both checked before connecting, so these usage errors need
  // no device.
  if (!a.set && !a.setChl) throw CliError(o.args[1] + " cannot be written", kExitUsage);
  const auto path = o.Flag("json");
  if (!path || path->empty()) throw CliError("cfg set needs --json FILE", kExitUsage);
  const nlohmann::json fields = LoadJson(*path);
  Session s(o);
  if (PerChannel(a)) s.RequireChannel(chl);
  // FromJson edits the bytes just read from the device rather than a blank buffer.
  std::vector<uint8_t> record = Read(s, a, chl);  // reserved bytes stay as read
  std::string error;
  // A field FromJson rejects is the user's input, so it exits as a usage error.
  if (!kw::rec::FromJson(a.id, fields, record, &error)) throw CliError(error, kExitUsage);
  const bool ok =
      a.set ? a.set(s.Handle(), record.data()) : a.setChl(s.Handle(), record.data(), chl);
  if (!ok) throw s.RequestFailed("setting " + o.args[1]);
  // Prints the record as it was sent; it is not read back from the device.
  std::cout << kw::rec::ToJson(a.id, record).dump(2) << "\n";
  return 0;
}

}  // namespace kwcli
