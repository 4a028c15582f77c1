// KwNet_InitTalk, KwNet_SetTalk, KwNet_FreeTalk: thin forwards to the talk object.
#include <memory>

#include "api/api_call.h"
#include "kwsdk/kwsdk.h"
#include "remote/talk_handles.h"

using kw::api::Byte;
using kw::api::Guarded;
using kw::remote::TalkHandles;
using kw::remote::TTalk;

namespace {

kw::LogContext TalkContext(const TTalk&, int handle) noexcept {
  return {{}, handle};
}

}  // namespace

extern "C" {

unsigned char KwNet_InitTalk(int* Talk) {
  if (!Talk) return 0;
  return Guarded("KwNet_InitTalk", [&] {
    *Talk = TalkHandles().Add(std::make_shared<TTalk>());
    return Byte(*Talk != 0);
  });
}

unsigned char KwNet_SetTalk(int Talk, int Play, int Mode) {
  return kw::api::WithObject(TalkHandles(), Talk, "KwNet_SetTalk", TalkContext, [&](TTalk& t) {
    if (Play == 0) return Byte(t.SetTalk(nullptr, Mode) == kw::remote::TalkError::Ok);
    // The play object is held only for the call: the talk object copies what it needs.
    const std::shared_ptr<kw::TPlay> play = kw::PlayHandles().Find(Play);
    if (!play) return Byte(false);
    return Byte(t.SetTalk(play.get(), Mode) == kw::remote::TalkError::Ok);
  });
}

unsigned char KwNet_FreeTalk(int Talk) {
  std::shared_ptr<TTalk> talk = TalkHandles().Remove(Talk);
  if (!talk) return 0;
  return Guarded("KwNet_FreeTalk", [&] {
    talk->Free();
    return Byte(true);
  });
}

}  // extern "C"
