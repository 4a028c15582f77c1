// PNG files (RGB) through libavcodec's PNG encoder (already a dependency of the library).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstdio>
#include <cstring>
#include <memory>

#include "offscreen_view.h"

namespace kwcli {

// The buffer must hold at least width * height * 4 bytes. Any bytes beyond that are ignored.
bool WritePng(const char* path, const std::vector<uint8_t>& bgra, int width, int height) {
  if (width <= 0 || height <= 0 || bgra.size() < static_cast<std::size_t>(width) * height * 4)
    return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (!codec) return false;
  // The deleters pass the pointer's address because the libav free functions take a pointer to the
  // pointer.
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(
      avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(),
                                                     [](AVFrame* f) { av_frame_free(&f); });
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> pkt(av_packet_alloc(),
                                                     [](AVPacket* p) { av_packet_free(&p); });
  if (!ctx || !frame || !pkt) return false;
  ctx->width = width;
  ctx->height = height;
  // RGB24 has no alpha, so the A byte of each pixel is dropped.
  ctx->pix_fmt = AV_PIX_FMT_RGB24;
  ctx->time_base = {1, 1};
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return false;
  frame->format = AV_PIX_FMT_RGB24;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
  for (int y = 0; y < height; ++y) {
    // Destination rows may be padded, so they step by linesize, while source rows step by exactly
    // width * 4 bytes.
    uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
    const uint8_t* src = bgra.data() + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      // Reverses BGRA into RGB. A pixel stored as B=10, G=20, R=30, A=255 is written as 30, 20,
      // 10.
      row[x * 3 + 0] = src[x * 4 + 2];
      row[x * 3 + 1] = src[x * 4 + 1];
      row[x * 3 + 2] = src[x * 4 + 0];
    }
  }
  // Sends the one frame, then a null frame to flush the encoder, then receives the single packet
  // that holds the whole PNG.
  if (avcodec_send_frame(ctx.get(), frame.get()) < 0 ||
      avcodec_send_frame(ctx.get(), nullptr) < 0 ||
      avcodec_receive_packet(ctx.get(), pkt.get()) < 0)
    return false;
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(pkt->data, 1, static_cast<std::size_t>(pkt->size), f) ==
                  static_cast<std::size_t>(pkt->size);
  // A short write or a failed close removes the file, so a failure leaves nothing behind.
  if (std::fclose(f) != 0 || !ok) {
    std::remove(path);
    return false;
  }
  return true;
}

}  // namespace kwcli
