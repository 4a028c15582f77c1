// FastPing entry point.
#include "fama/fast_ping.h"
#include "kwsdk/kwsdk.h"

extern "C" unsigned char FastPing(const char* Host, int Port, int TimeOut) {
  if (!Host) return 0;
  try {
    return kw::fama::FastPing(Host, Port, TimeOut) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
