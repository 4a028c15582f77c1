/*
 * Maps a PCM wave format to the ALSA sample format and frame size that carry it, builds a short
 * status text for a format, and, once per process, installs an ALSA error handler that drops every
 * message.
 */
#include "media/alsa_pcm.h"

#include <mutex>

namespace kw::media {
namespace {

// Matches the signature of libasound's error handler and ignores all of its arguments, so nothing
// reaches stderr.
void DiscardAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAlsaOnce() {
  static std::once_flag once;
  // call_once installs the handler a single time, even when calls repeat or race.
  std::call_once(once, [] { snd_lib_error_set_handler(&DiscardAlsaError); });
}

bool ToAlsa(const PcmFormat& f, AlsaPcm& out) {
  // Only format tag 1 is accepted, and it needs a non-zero channel count and rate.
  if (f.tag != 1 || f.channels == 0 || f.samplesPerSec == 0) return false;
  switch (f.bitsPerSample) {
    case 8:
      out = {SND_PCM_FORMAT_U8, 1};
      break;
    case 16:
      out = {SND_PCM_FORMAT_S16_LE, 2};
      break;
    // Example: 24-bit stereo with blockAlign 8 gives S24_LE, 4 bytes a sample and 8 a frame; with
    // blockAlign 6 it gives S24_3LE and 6 a frame.
    case 24:
      // Packed three-byte samples unless the block alignment says four-byte containers.
      out = f.blockAlign == f.channels * 4u ? AlsaPcm{SND_PCM_FORMAT_S24_LE, 4}
                                            : AlsaPcm{SND_PCM_FORMAT_S24_3LE, 3};
      break;
    case 32:
      out = {SND_PCM_FORMAT_S32_LE, 4};
      break;
    default:
      return false;
  }
  // Up to here frameBytes holds the bytes of one sample; for example, 16-bit stereo gives 2 × 2 =
  // 4 bytes a frame.
  out.frameBytes *= f.channels;
  return true;
}

std::string DescribeFormat(const PcmFormat& f) {
  return std::to_string(f.samplesPerSec) + " Hz, " + std::to_string(f.channels) + " ch, " +
         std::to_string(f.bitsPerSample) + " bit";
}

}  // namespace kw::media
