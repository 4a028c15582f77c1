// KwNet_ display, decoding, sound, recording and snapshot entry points.
#include "api/api_call.h"
#include "kwsdk/kwsdk.h"
#include "media/dsp_info_list.h"

using kw::TPlay;
using kw::api::Byte;
using kw::api::Guarded;
using kw::api::WithPlay;

extern "C" {

unsigned char KwNet_AddDspInfo(int Handle, TxDspInfo* PInfo) {
  return WithPlay(Handle, [&](TPlay& p) {
    // A null PInfo fails before the decode style is touched.
    if (!PInfo) return Byte(false);
    // The decode style is set to Decode_All before the add, and stays set even if Add then fails.
    p.SetDecodeStyle(Decode_All);
    return Byte(p.DspLst.Add(PInfo));
  });
}

unsigned char KwNet_DelDspInfo(int Handle, TxDspInfo* PInfo) {
  // The result is Remove's; the decode style is left as it is.
  return WithPlay(Handle, [&](TPlay& p) { return Byte(p.DspLst.Remove(PInfo)); });
}

unsigned char Kw_SetDspInfo(TxDspInfo* PInfo, int DspHandle, int Channel, const TxRect* DspRect) {
  // Needs no handle: the record and display values go to SetDspRecord, and only exceptions are
  // caught.
  return Guarded("Kw_SetDspInfo", [&] {
    if (!PInfo) return Byte(false);
    kw::media::SetDspRecord(*PInfo, DspHandle, Channel, DspRect);
    return Byte(true);
  });
}

unsigned char KwNet_SetDecodeStyle(int Handle, unsigned char DecodeStyle) {
  return WithPlay(Handle, [&](TPlay& p) {
    // DecodeStyle is passed on unchecked, and a live handle always gives 1.
    p.SetDecodeStyle(DecodeStyle);
    return Byte(true);
  });
}

unsigned char KwNet_SetPaneDecode(int Handle, unsigned char On) {
  return WithPlay(Handle, [&](TPlay& p) {
    // Any non-zero On enables pane decoding.
    p.PaneDecode = On != 0;
    return Byte(true);
  });
}

unsigned char KwNet_AudioPlayMask(int Handle, unsigned long long Mask) {
  return WithPlay(Handle, [&](TPlay& p) {
    // The 64-bit mask is stored as given.
    p.AudioPlayMask = Mask;
    return Byte(true);
  });
}

unsigned char KwNet_GetResolution(int Handle, int* Width, int* Height) {
  // Both outputs are zeroed before the lookup, so a dead handle or a lost connection leaves 0 by
  // 0; either pointer may be null.
  if (Width) *Width = 0;
  if (Height) *Height = 0;
  return WithPlay(Handle, [&](TPlay& p) {
    // Without a connection the stored width and height are not reported.
    if (!p.IsConnect) return Byte(false);
    if (Width) *Width = p.Width;
    if (Height) *Height = p.Height;
    return Byte(true);
  });
}

unsigned char KwNet_SetRecPath(int Handle, const char* NmlRecPath, const char* AlmRecPath,
                               const char* SnapshotPath) {
  return WithPlay(Handle, [&](TPlay& p) {
    // A null path is stored as an empty string, and the same goes for the other two.
    p.Path_Nml.Set(NmlRecPath ? NmlRecPath : "");
    p.Path_Alm.Set(AlmRecPath ? AlmRecPath : "");
    p.Path_Snapshot.Set(SnapshotPath ? SnapshotPath : "");
    return Byte(true);
  });
}

unsigned char KwNet_SetRecDeviceFolder(int Handle, unsigned char On) {
  return WithPlay(Handle, [&](TPlay& p) {
    // Any non-zero On turns the device folder on.
    p.RecDeviceFolder = On != 0;
    return Byte(true);
  });
}

unsigned char KwNet_SetRecTimeLen(int Handle, int NmlTimeLen, int AlmPrevTimeLen, int AlmTimeLen) {
  return WithPlay(Handle, [&](TPlay& p) {
    // All three lengths are stored unchecked.
    p.Rec_NmlTimeLen = NmlTimeLen;
    p.Rec_AlmPrevTimeLen = AlmPrevTimeLen;
    p.Rec_AlmTimeLen = AlmTimeLen;
    return Byte(true);
  });
}

unsigned char KwNet_SetLoseFrameRec(int Handle, unsigned char Value) {
  return WithPlay(Handle, [&](TPlay& p) {
    // Any non-zero Value sets the flag; KwNet_Connect clears it again on every connect.
    p.LoseFrameRec = Value != 0;
    return Byte(true);
  });
}

unsigned char KwNet_IsLoseFrameRec(int Handle) {
  // A dead handle gives 0, the same as the flag being off.
  return WithPlay(Handle, [](TPlay& p) { return Byte(p.LoseFrameRec); });
}

unsigned char KwNet_StartNmlRec(int Handle, int Chl) {
  // Start and stop results come straight from the play object for the given channel.
  return WithPlay(Handle, [&](TPlay& p) { return Byte(p.StartNmlRec(Chl)); });
}

unsigned char KwNet_StopNmlRec(int Handle, int Chl) {
  return WithPlay(Handle, [&](TPlay& p) { return Byte(p.StopNmlRec(Chl)); });
}

unsigned char KwNet_StartAlmRec(int Handle, int Chl) {
  return WithPlay(Handle, [&](TPlay& p) { return Byte(p.StartAlmRec(Chl)); });
}

unsigned char KwNet_StopAlmRec(int Handle, int Chl) {
  return WithPlay(Handle, [&](TPlay& p) { return Byte(p.StopAlmRec(Chl)); });
}

unsigned char KwNet_IsNmlRec(int Handle, int Chl) {
  // A dead handle gives 0, so it cannot be told apart from not recording.
  return WithPlay(Handle, [&](TPlay& p) { return Byte(p.IsNmlRec(Chl)); });
}

unsigned char KwNet_IsAlmRec(int Handle, int Chl) {
  return WithPlay(Handle, [&](TPlay& p) { return Byte(p.IsAlmRec(Chl)); });
}

unsigned char KwNet_ClearAlarm(int Handle, int Chl) {
  // Chl is passed unchecked; the result is ClearAlarm's.
  return WithPlay(Handle, [&](TPlay& p) { return Byte(p.ClearAlarm(Chl)); });
}

unsigned char KwNet_SaveToJpg(int Handle, int Chl, const char* aFile) {
  // A null file name is passed on as an empty string.
  return WithPlay(Handle, [&](TPlay& p) { return Byte(p.SaveToJpg(Chl, aFile ? aFile : "")); });
}

}  // extern "C"
