// Kw_SetAudioDevice: forwards the device choice to the media layer.
#include "kwsdk/kwsdk.h"
#include "media/audio_devices.h"
#include "platform/log.h"

extern "C" {

unsigned char Kw_SetAudioDevice(const char* playback, const char* capture) {
  try {
    kw::media::SetAudioDevices(playback, capture);
  } catch (...) {
    kw::LogCaught({}, "Kw_SetAudioDevice");
    return 0;
  }
  return 1;
}

}  // extern "C"
