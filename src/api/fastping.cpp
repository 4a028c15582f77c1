// FastPing entry point.
#include "fama/fast_ping.h"
#include "kwsdk/kwsdk.h"
#include "platform/log.h"

// A null Host gives 0 without any probe; an exception from the probe is logged with host and port
// and also gives 0.
extern "C" unsigned char FastPing(const char* Host, int Port, int TimeOut) {
  if (!Host) return 0;
  try {
    return kw::fama::FastPing(Host, Port, TimeOut) ? 1 : 0;
  } catch (...) {
    kw::LogCaught(kw::DeviceContext(Host, Port), "FastPing");
    return 0;
  }
}
