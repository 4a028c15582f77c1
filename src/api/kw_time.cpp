// Kw_ time conversion entry points: forwards to the platform time layer.
#include <bit>

#include "kwsdk/kwsdk.h"
#include "platform/lib_clock.h"
#include "platform/net_time.h"
#include "platform/system_time.h"

// The bit_cast conversions below need the public TNetTime and the internal NetTime to be the same
// size; this stops the build if they ever differ.
static_assert(sizeof(TNetTime) == sizeof(kw::NetTime));

extern "C" {

// A null out is ignored, so the call can neither fail nor report failure.
void Kw_time_tToSystemTime(SYSTEMTIME* out, int seconds) {
  if (out) *out = kw::SecondsToSystemTime(seconds);
}

int Kw_SystemTimeTotime_t(SYSTEMTIME st) {
  return kw::SystemTimeToSeconds(st);
}

int Kw_GetTime(void) {
  return kw::LibNowSeconds();
}

double Kw_GetDateTime(void) {
  return kw::LibNow();
}

void Kw_GetNetTime(TNetTime* out) {
  // Takes the local calendar time now, passes it through ClampedNetTime and copies the result bit
  // for bit into the caller's record; a null out does nothing.
  if (out) *out = std::bit_cast<TNetTime>(kw::ClampedNetTime(kw::LocalCalendarNow()));
}

double Kw_NetTimeToDateTime(TNetTime t) {
  return kw::NetTimeToDateTime(std::bit_cast<kw::NetTime>(t));
}

void Kw_DateTimeToNetTime(TNetTime* out, double value) {
  // A null out is ignored; the conversion's bits go into TNetTime unchanged.
  if (out) *out = std::bit_cast<TNetTime>(kw::DateTimeToNetTime(value));
}

}  // extern "C"
