// Kw_SetLogCallback: points the library's logger at the application's receiver.
#include <algorithm>

#include "kwsdk/kwsdk.h"
#include "platform/log.h"

extern "C" unsigned char Kw_SetLogCallback(TOnKw_Log proc, int maxLevel, int userCustom) {
  const int level = std::clamp(maxLevel, static_cast<int>(kw::LogLevel::Error),
                               static_cast<int>(kw::LogLevel::Debug));
  kw::SetLogReceiver(proc, static_cast<kw::LogLevel>(level), userCustom);
  return 1;
}
