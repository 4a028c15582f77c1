// KwNet_Get_/KwNet_Set_ configuration records: each hands the caller's buffer, sized
// to its record, to one play-object operation.
#include "api/api_call.h"
#include "fama/records/catalogue.h"
#include "kwsdk/kwsdk.h"

using kw::IPlay;
using kw::RecordBuf;
using kw::TPlay;
using kw::api::Byte;
using kw::api::WithPlay;
using kw::rec::RecordId;

namespace {

using GlobalOp = bool (IPlay::*)(RecordBuf, bool);
using ChannelOp = bool (IPlay::*)(RecordBuf, int, bool);

// The span's length comes from the record catalogue for id, not from the caller, so the caller's
// buffer must hold at least that many bytes.
RecordBuf BufferOf(void* buf, RecordId id) {
  return {static_cast<uint8_t*>(buf), kw::rec::Info(id).size};
}

// Shared by every whole-device record: the null-buffer check runs inside the lookup, so a dead
// handle and a null buffer both give 0, and flag is handed to the op as its bool, false unless a
// caller passes it.
unsigned char Global(int handle, void* buf, RecordId id, GlobalOp op, bool flag = false) {
  return WithPlay(handle, [&](TPlay& p) {
    if (!buf) return Byte(false);
    // The op is called through the member pointer on the found object; its bool result becomes 1
    // or 0.
    return Byte((p.*op)(BufferOf(buf, id), flag));
  });
}

// Per-channel variant: chl goes to the op unchecked and the op's bool is always false.
unsigned char Channel(int handle, void* buf, int chl, RecordId id, ChannelOp op) {
  return WithPlay(handle, [&](TPlay& p) {
    if (!buf) return Byte(false);
    // A null buffer or dead handle gives 0 before the op runs.
    return Byte((p.*op)(BufferOf(buf, id), chl, false));
  });
}

}  // namespace

extern "C" {

// Each Get and Set pair below differs only in the IPlay member called; the record id alone fixes
// the buffer size, so one buffer type serves both.
unsigned char KwNet_Get_NetCfg(int h, void* b) {
  return Global(h, b, RecordId::NetCfg, &IPlay::Get_NetCfg);
}
unsigned char KwNet_Set_NetCfg(int h, void* b) {
  // Sized by the same NetCfg record as its Get.
  return Global(h, b, RecordId::NetCfg, &IPlay::Set_NetCfg);
}
unsigned char KwNet_Get_DevInfo(int h, void* b) {
  // Both DevInfo calls take a buffer of the DevInfo record size.
  return Global(h, b, RecordId::DevInfo, &IPlay::Get_DevInfo);
}
unsigned char KwNet_Set_DevInfo(int h, void* b) {
  return Global(h, b, RecordId::DevInfo, &IPlay::Set_DevInfo);
}
unsigned char KwNet_Get_UserCfg(int h, void* b) {
  // UserCfg, like every record here, passes false as the op's flag.
  return Global(h, b, RecordId::UserCfg, &IPlay::Get_UserCfg);
}
unsigned char KwNet_Set_UserCfg(int h, void* b) {
  return Global(h, b, RecordId::UserCfg, &IPlay::Set_UserCfg);
}
unsigned char KwNet_Get_RS485Cfg(int h, void* b) {
  return Global(h, b, RecordId::RS485Cfg, &IPlay::Get_RS485Cfg);
}
unsigned char KwNet_Set_RS485Cfg(int h, void* b) {
  return Global(h, b, RecordId::RS485Cfg, &IPlay::Set_RS485Cfg);
}
// The alarm configuration is answered from the cached image, without asking the device.
unsigned char KwNet_Get_AlmCfg(int h, void* b) {
  // This is the only Global call that passes true.
  return Global(h, b, RecordId::AlmCfg, &IPlay::Get_AlmCfg, true);
}
unsigned char KwNet_Set_AlmCfg(int h, void* b) {
  // The Set side passes the default false, like every other record.
  return Global(h, b, RecordId::AlmCfg, &IPlay::Set_AlmCfg);
}
unsigned char KwNet_Get_DiDoCfg(int h, void* b) {
  // DiDoCfg uses the same whole-device path as the records above.
  return Global(h, b, RecordId::DiDoCfg, &IPlay::Get_DiDoCfg);
}
unsigned char KwNet_Set_DiDoCfg(int h, void* b) {
  return Global(h, b, RecordId::DiDoCfg, &IPlay::Set_DiDoCfg);
}
unsigned char KwNet_Get_FTPCfg(int h, void* b) {
  // The FTP and SMTP records follow the same pattern, sized by their own catalogue entries.
  return Global(h, b, RecordId::FTPCfg, &IPlay::Get_FTPCfg);
}
unsigned char KwNet_Set_FTPCfg(int h, void* b) {
  return Global(h, b, RecordId::FTPCfg, &IPlay::Set_FTPCfg);
}
unsigned char KwNet_Get_SMTPCfg(int h, void* b) {
  return Global(h, b, RecordId::SMTPCfg, &IPlay::Get_SMTPCfg);
}
unsigned char KwNet_Set_SMTPCfg(int h, void* b) {
  return Global(h, b, RecordId::SMTPCfg, &IPlay::Set_SMTPCfg);
}

// From here on the records are per channel: c is handed to the op as the channel index, unchecked.
unsigned char KwNet_Get_AudioCfg(int h, void* b, int c) {
  return Channel(h, b, c, RecordId::AudioCfg, &IPlay::Get_AudioCfg);
}
unsigned char KwNet_Set_AudioCfg(int h, void* b, int c) {
  return Channel(h, b, c, RecordId::AudioCfg, &IPlay::Set_AudioCfg);
}
unsigned char KwNet_Get_VideoCfg(int h, void* b, int c) {
  // VideoCfg buffers are sized by the VideoCfg record, the same for every channel.
  return Channel(h, b, c, RecordId::VideoCfg, &IPlay::Get_VideoCfg);
}
unsigned char KwNet_Set_VideoCfg(int h, void* b, int c) {
  return Channel(h, b, c, RecordId::VideoCfg, &IPlay::Set_VideoCfg);
}
unsigned char KwNet_Get_MDCfg(int h, void* b, int c) {
  // The motion record takes the same channel index as its Set.
  return Channel(h, b, c, RecordId::MDCfg, &IPlay::Get_MDCfg);
}
unsigned char KwNet_Set_MDCfg(int h, void* b, int c) {
  return Channel(h, b, c, RecordId::MDCfg, &IPlay::Set_MDCfg);
}
unsigned char KwNet_Get_HideAreaCfg(int h, void* b, int c) {
  // HideAreaCfg follows the channel path like the records around it.
  return Channel(h, b, c, RecordId::HideAreaCfg, &IPlay::Get_HideAreaCfg);
}
unsigned char KwNet_Set_HideAreaCfg(int h, void* b, int c) {
  return Channel(h, b, c, RecordId::HideAreaCfg, &IPlay::Set_HideAreaCfg);
}
unsigned char KwNet_Get_RecCfg(int h, void* b, int c) {
  // RecCfg is the last channel record; both sides pass false as the flag.
  return Channel(h, b, c, RecordId::RecCfg, &IPlay::Get_RecCfg);
}
unsigned char KwNet_Set_RecCfg(int h, void* b, int c) {
  return Channel(h, b, c, RecordId::RecCfg, &IPlay::Set_RecCfg);
}

}  // extern "C"
