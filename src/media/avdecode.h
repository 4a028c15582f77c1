#pragma once
// TAVDecode: one channel's video and audio decoder.
//
// Video type (TVideoType) 0 is MPEG-4 part 2, 1 Motion JPEG, 2 H.264. Audio type is the
// codec value of the audio configuration: 1 PCM (passed through in place), 0x50 and
// 0x55 MPEG layer 3 (decoded to 16-bit interleaved PCM).
//
// The decode style (Decode_None, Decode_IFrame, Decode_All) and the wait for a key
// frame decide which frames FeedVideo/FeedAudio decode; DecodeVideo/DecodeAudio decode
// unconditionally. When a decoded picture has a size other than the one stored
// (SetWidth/SetHeight or the last picture), the new size is stored and the result is
// kSizeChanged: that picture is not shown, the next one is. The owner compares Width()
// and Height() with its renderer after each kPicture and tells the application.
//
// Threads: one decoder per channel; all members are called from one thread at a time
// (the receive thread, the channel's decode thread or the file player's thread). Opening
// and closing a codec take the process-wide CodecLock(). The picture and the sound stay
// valid until the next decode call or close on that thread.
#include <cstdint>
#include <span>
#include <vector>

#include "media/avdecode_ffmpeg.h"
#include "media/decoded_picture.h"

namespace kw::media {

enum class VideoResult : uint8_t {
  kPicture,      // a new picture is in Picture()
  kEmpty,        // empty payload: nothing decoded, picture unchanged; counts as success
  kSkipped,      // held back by the decode style or the wait for a key frame
  kSizeChanged,  // the picture size changed: new size stored, this picture not shown
  kNoPicture,    // the decoder took the data but gave no picture
  kFailed,       // decoder closed, or the payload could not be decoded
};

// True for the results after which the caller renders (the old picture for kEmpty).
inline bool Succeeded(VideoResult r) {
  return r == VideoResult::kPicture || r == VideoResult::kEmpty;
}

class TAVDecode {
 public:
  TAVDecode();
  ~TAVDecode();
  TAVDecode(const TAVDecode&) = delete;
  TAVDecode& operator=(const TAVDecode&) = delete;

  void SetVideoType(int type) { videoType_ = type; }
  void SetAudioType(int type) { audioType_ = type; }
  int VideoType() const { return videoType_; }
  int AudioType() const { return audioType_; }

  // The size the owner expects; a decoded picture of any other size is a size change.
  void SetWidth(int width) { width_ = width; }
  void SetHeight(int height) { height_ = height; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // A new style is stored; Decode_All then waits for the next key frame, the others
  // do not wait. Setting the current style again, or a value above Decode_All,
  // changes nothing.
  void SetDecodeStyle(uint8_t style);
  uint8_t DecodeStyle() const { return style_; }
  bool WaitingForKeyFrame() const { return waitKey_; }

  // Opens the decoder for the video type; false for an unknown type or a failed open
  // (the video side is then closed). Starts waiting for a key frame.
  bool OpenVideo();
  void CloseVideo();
  bool VideoOpen() const { return video_ != nullptr; }

  // Opens the MPEG layer 3 decoder; false when it cannot be opened. PCM needs no
  // decoder, so DecodeAudio passes PCM through whether or not this was called.
  bool OpenAudio();
  void CloseAudio();
  bool AudioOpen() const { return audio_ != nullptr; }

  // Applies the decode style and the wait for a key frame to one video frame, then
  // decodes it when it is admitted.
  VideoResult FeedVideo(std::span<const uint8_t> payload, bool keyFrame);
  // True when the style lets video frames of this kind through; a key frame under
  // Decode_All ends the wait. FeedVideo calls it.
  bool AdmitVideo(bool keyFrame);

  // Decodes one frame payload into the picture. On any result but kPicture the
  // previous picture stays in place.
  VideoResult DecodeVideo(std::span<const uint8_t> payload);

  // The last good picture; empty before the first.
  PictureView Picture() const;

  // On: the H.264 in-loop deblocking filter is skipped (less work, slightly different
  // pictures, and the difference carries into the frames predicted from them until the
  // next key frame). Kept across OpenVideo; other codecs have no such filter.
  void SetSkipLoopFilter(bool on);
  bool SkipsLoopFilter() const { return skipLoopFilter_; }
  // Forgets the frames decoded so far (references included); the picture stays.
  void FlushVideo();

  // Decodes one audio payload unless the style is Decode_None; see DecodeAudio.
  bool FeedAudio(std::span<const uint8_t> payload);
  // PCM: Sound() becomes the payload itself. MP3: the payload is decoded into the
  // sound buffer as 16-bit interleaved samples. False for other audio types, a closed
  // MP3 decoder or a payload that does not decode.
  bool DecodeAudio(std::span<const uint8_t> payload);
  std::span<const uint8_t> Sound() const { return sound_; }
  // Sample rate and channel count of the last decoded MP3 sound (0 before the first).
  int SoundRate() const { return soundRate_; }
  int SoundChannels() const { return soundChannels_; }

 private:
  bool SendPacket(AVCodecContext* ctx, std::span<const uint8_t> payload);
  bool AppendSamples(const AVFrame& f);

  int videoType_ = -1;
  int audioType_ = -1;
  int width_ = 0;
  int height_ = 0;
  uint8_t style_ = 0;  // Decode_None
  bool waitKey_ = true;
  bool skipLoopFilter_ = false;

  CodecContextPtr video_;
  FramePtr picture_;  // last good picture
  FramePtr scratch_;  // receives pictures before they are accepted
  CodecContextPtr audio_;
  FramePtr audioFrame_;
  PacketPtr packet_;

  std::vector<uint8_t> samples_;  // decoded MP3 sound, reused
  std::span<const uint8_t> sound_;
  int soundRate_ = 0;
  int soundChannels_ = 0;
};

}  // namespace kw::media
