// KwSearch_ entry points: forwards to the library's LAN search.
#include "kwsdk/kwsdk.h"
#include "platform/log.h"
#include "remote/lan_search.h"

using kw::remote::LanSearch;

// A null callback leaves cb empty. When a callback is set, each reply's text fields are passed as
// pointers into the reply for the length of the call.
extern "C" unsigned char KwSearch_Init(TOnSearch_Device callback) {
  try {
    LanSearch::Callback cb;
    if (callback) {
      cb = [callback](const kw::remote::SearchReply& r) {
        callback(r.devType, r.channels, r.dataPort, r.webPort, r.name.c_str(), r.ip.c_str(),
                 r.mac.c_str(), r.mask.c_str(), r.gateway.c_str(), r.dns.c_str());
      };
    }
    return LanSearch::Instance().Init(std::move(cb)) ? 1 : 0;
  } catch (...) {
    kw::LogCaught({}, "KwSearch_Init");
    return 0;
  }
}

extern "C" unsigned char KwSearch_SearchDevice(const char* localIp) {
  try {
    return LanSearch::Instance().SearchDevice(localIp) ? 1 : 0;
  } catch (...) {
    kw::LogCaught({}, "KwSearch_SearchDevice");
    return 0;
  }
}

extern "C" unsigned char KwSearch_Free(void) {
  try {
    return LanSearch::Instance().Free() ? 1 : 0;
  } catch (...) {
    kw::LogCaught({}, "KwSearch_Free");
    return 0;
  }
}
