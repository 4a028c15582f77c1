// KwNet_ device control entry points.
#include <array>

#include "api/api_call.h"
#include "api/session_tables.h"
#include "fama/records/catalogue.h"
#include "fama/records/ptz_decoder.h"
#include "kwsdk/kwsdk.h"
#include "platform/datetime.h"

using kw::TPlay;
using kw::api::Byte;
using kw::api::WithPlay;

extern "C" {

int KwNet_GetDevTime(int Handle) {
  return WithPlay(Handle, [](TPlay& p) {
    const double t = p.GetDevTime();
    // A device time of 0.0 is taken as failure and returned as 0 without conversion; any other
    // value goes through DateTimeToSeconds.
    return t == 0.0 ? 0 : kw::DateTimeToSeconds(t);
  });
}

unsigned char KwNet_SetDevTime(int Handle, int dt) {
  // dt is seconds, turned into the play object's date-time value before it is sent.
  return WithPlay(Handle, [&](TPlay& p) { return Byte(p.SetDevTime(kw::SecondsToDateTime(dt))); });
}

unsigned char KwNet_SetDevReboot(int Handle) {
  // A dead handle and a failed reboot both give 0.
  return WithPlay(Handle, [](TPlay& p) { return Byte(p.SetDevReboot()); });
}

unsigned char KwNet_SetDevDefault(int Handle) {
  return WithPlay(Handle, [](TPlay& p) { return Byte(p.SetDevDefault()); });
}

unsigned char KwNet_Get_Colors(int Handle, unsigned char aChl, unsigned char* aBrightness,
                               unsigned char* aContrast, unsigned char* aHue,
                               unsigned char* aSaturation) {
  return WithPlay(Handle, [&](TPlay& p) {
    // All four outputs are required; one null pointer fails the whole call without asking the
    // device.
    if (!aBrightness || !aContrast || !aHue || !aSaturation) return Byte(false);
    return Byte(p.Get_Colors(aChl, aBrightness, aContrast, aHue, aSaturation));
  });
}

unsigned char KwNet_Set_Colors(int Handle, unsigned char aChl, unsigned char aBrightness,
                               unsigned char aContrast, unsigned char aHue,
                               unsigned char aSaturation) {
  return WithPlay(Handle, [&](TPlay& p) {
    // The four values are passed as given, without range checks here.
    return Byte(p.Set_Colors(aChl, aBrightness, aContrast, aHue, aSaturation));
  });
}

unsigned char KwNet_Set_ColorDefault(int Handle, unsigned char Chl) {
  return WithPlay(Handle, [&](TPlay& p) {
    // Defaults are chosen by device type and model; no entry for the pair gives 0 and nothing is
    // sent.
    const auto c = kw::api::DefaultColors(p.DevType, p.DevModel.Get());
    if (!c) return Byte(false);
    // Goes back through the public KwNet_Set_Colors, so the handle is looked up a second time; the
    // outer lookup still holds the play object meanwhile.
    return KwNet_Set_Colors(Handle, Chl, c->brightness, c->contrast, c->hue, c->saturation);
  });
}

unsigned char KwNet_PTZControl(int Handle, int Cmd, int Chl, int Speed, int SetPoint) {
  return WithPlay(Handle, [&](TPlay& p) {
    // The PTZ address and protocol come from the channel's decoder entry in the cached
    // configuration image; a channel without one fails before any command goes out.
    const auto decoder = kw::rec::PtzDecoderOf(p.CfgImage, Chl);
    if (!decoder) return Byte(false);
    return Byte(p.PTZControl(Cmd, decoder->address, Speed, SetPoint, decoder->protocol, Chl));
  });
}

unsigned char KwNet_SerialTranslate(int Handle, const void* Buf, int BufLen) {
  return WithPlay(Handle, [&](TPlay& p) {
    // A negative length, or a positive length with no buffer, is refused; a zero length with a
    // null buffer passes as an empty span.
    if (BufLen < 0 || (BufLen > 0 && !Buf)) return Byte(false);
    return Byte(
        p.SerialTranslate({static_cast<const uint8_t*>(Buf), static_cast<std::size_t>(BufLen)}));
  });
}

unsigned char KwNet_Get_DevState(int Handle, void* Buf) {
  return WithPlay(Handle, [&](TPlay& p) {
    if (!Buf) return Byte(false);
    // The buffer size is the DevState record size from the catalogue; the caller must supply that
    // many bytes.
    const std::size_t size = kw::rec::Info(kw::rec::RecordId::DevState).size;
    return Byte(p.Get_DevState({static_cast<uint8_t*>(Buf), size}, false));
  });
}

int KwNet_Get_UserConnTotal(int Handle) {
  return WithPlay(Handle, [](TPlay& p) {
    // A zeroed local buffer of 1020 bytes, which the static_assert below ties to the DevState
    // record size.
    std::array<uint8_t, 1020> state{};
    static_assert(state.size() == kw::rec::Info(kw::rec::RecordId::DevState).size);
    // A failed read gives 0 connections, the same as a dead handle.
    if (!p.Get_DevState(state, false)) return 0;
    return kw::api::CountUserConnections(state);
  });
}

unsigned char KwNet_ShowLocalConfig(void) {
  // Always 0; takes no handle and does nothing.
  return 0;
}

}  // extern "C"
