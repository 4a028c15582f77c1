#pragma once
// What the sound output and the talk capture share about ALSA: the sample format that
// carries a PCM wave format unchanged, a short text of a format for status lines, and
// keeping libasound's own error prints off stderr.
#include <alsa/asoundlib.h>

#include <cstddef>
#include <string>

#include "media/wave_out.h"

namespace kw::media {

struct AlsaPcm {
  snd_pcm_format_t format;
  std::size_t frameBytes;  // bytes of one sample frame (every channel)
};

// The ALSA sample format that carries f unchanged; false when none does (not PCM, no
// channels or rate, or a sample size other than 8, 16, 24 or 32 bits).
bool ToAlsa(const PcmFormat& f, AlsaPcm& out);

// "16000 Hz, 1 ch, 16 bit".
std::string DescribeFormat(const PcmFormat& f);

// libasound prints its own errors on stderr (a machine without a sound card prints a
// dozen lines per open). The library reports failures through its own results and log,
// so its process stays quiet. Idempotent.
void QuietAlsaOnce();

}  // namespace kw::media
