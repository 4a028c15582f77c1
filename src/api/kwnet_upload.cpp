// KwNet_UploadFile: a thin forward to the play object's upload slot.
#include "api/api_call.h"
#include "kwsdk/kwsdk.h"

using kw::TPlay;
using kw::api::Byte;
using kw::api::WithPlay;

extern "C" {

unsigned char KwNet_UploadFile(int Handle, const char* FileName, int Kind) {
  return WithPlay(Handle, [&](TPlay& p) {
    if (!FileName) return Byte(false);
    return Byte(p.UploadFile(FileName, Kind, 0));
  });
}

}  // extern "C"
