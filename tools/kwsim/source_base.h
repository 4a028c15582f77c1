#pragma once
// What the built-in frame sources share: the packet owner, the error helper, and a
// base that serves the sound from a sine tone.
#include <memory>
#include <string>

#include "frame_source.h"
#include "media/avdecode_ffmpeg.h"
#include "tone_generator.h"

namespace kw::sim {

using AvPacketPtr = media::PacketPtr;

inline bool FailWith(std::string* error, const char* what) {
  if (error) *error = what;
  return false;
}

// A video source whose sound is a tone. Threads: one caller at a time.
class ToneSoundSource : public FrameSource {
 public:
  explicit ToneSoundSource(const AudioFormat& audio) : tone_(audio) {}
  VideoFormat Video() const override { return video_; }
  AudioFormat Audio() const override { return tone_.Format(); }
  bool NextAudio(AudioBlock& out) override {
    tone_.Next(out);
    return true;
  }

 protected:
  VideoFormat video_;

 private:
  ToneGenerator tone_;
};

}  // namespace kw::sim
