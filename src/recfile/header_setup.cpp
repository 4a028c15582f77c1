/*
 * Sets channel 0 of a media path up from a record header: Prepare gets the video type, audio codec
 * and picture size, falling back to the audio type alone when it fails. The sound output then gets
 * the header's PCM format.
 */
#include "recfile/header_setup.h"

namespace kw::recfile {

void SetUpFromHeader(MediaPath& media, const RecordHeader& h, const LogContext& log) {
  ChannelPipeline& chl = media.Channel(0);
  chl.SetDecodeStyle(Decode_All);
  if (!chl.Prepare({h.VideoType(), h.AudioCodec(), h.Width(), h.Height()})) {
    // An unknown or undecodable video type: the file plays without pictures.
    Log(LogLevel::Info, log, LogText({"video type ", LogNumber(h.VideoType()), " is not decoded"}));
    chl.SetAudioType(h.AudioCodec());
  }
  // HasSound needs both a sample rate and bits per sample; without them the sound output is left
  // as it was.
  if (!h.HasSound()) return;
  media::PcmFormat f;
  f.channels = h.Channels();
  f.samplesPerSec = static_cast<uint32_t>(h.SamplesPerSec());
  f.avgBytesPerSec = static_cast<uint32_t>(h.BytesPerSec());
  f.blockAlign = h.BlockAlign();
  f.bitsPerSample = h.BitsPerSample();
  media::TWaveOut& sound = media.Sound();
  sound.SetActive(false);
  sound.SetFormat(f);
  sound.SetActive(true);
}

}  // namespace kw::recfile
