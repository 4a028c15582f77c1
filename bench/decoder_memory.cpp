// Where a pane session's memory goes: resident memory added by decoding the wall
// benchmark's camera clip with the channel decoder alone, then with the renderer drawing
// every picture into a 480 x 270 pane, for each clip size. Usage:
//   decoder_memory [--cache DIR]
// The clips are the wall benchmark's (made once with the ffmpeg command-line tool). Each
// case runs in a child process of its own, so one case's heap does not carry into the
// next.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "media/avdecode.h"
#include "media/render.h"
#include "platform/window_table.h"
#include "wall_clip.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

namespace {

long RssKiB() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Decodes up to frames pictures of the clip (in start-code form, as a device sends
// them); with a pane, each is drawn too. Prints the resident memory it added.
int Measure(const std::string& clip, bool pane, int frames) {
  AVFormatContext* fc = nullptr;
  if (avformat_open_input(&fc, clip.c_str(), nullptr, nullptr) < 0) return 1;
  avformat_find_stream_info(fc, nullptr);
  AVBSFContext* bsf = nullptr;
  if (av_bsf_alloc(av_bsf_get_by_name("h264_mp4toannexb"), &bsf) < 0) return 1;
  avcodec_parameters_copy(bsf->par_in, fc->streams[0]->codecpar);
  if (av_bsf_init(bsf) < 0) return 1;
  const int w = fc->streams[0]->codecpar->width, h = fc->streams[0]->codecpar->height;

  kw::media::TRender render;
  kw::media::TDspInfoLst targets;
  const int hwnd = kw::CreateWindow(480, 270, nullptr);
  TxDspInfo target{hwnd, 0, {0, 0, 480, 270}};
  targets.Add(&target);
  kw::media::TAVDecode decoder;
  decoder.SetVideoType(H264);
  decoder.SetWidth(w);
  decoder.SetHeight(h);
  const long before = RssKiB();
  if (!decoder.OpenVideo()) return 1;
  AVPacket* pkt = av_packet_alloc();
  int n = 0;
  while (n < frames && av_read_frame(fc, pkt) >= 0) {
    if (av_bsf_send_packet(bsf, pkt) < 0) break;
    while (av_bsf_receive_packet(bsf, pkt) == 0) {
      if (decoder.DecodeVideo({pkt->data, static_cast<size_t>(pkt->size)}) ==
              kw::media::VideoResult::kPicture &&
          pane)
        render.Render(decoder.Picture(), 0, targets);
      ++n;
      av_packet_unref(pkt);
    }
  }
  const long added = RssKiB() - before;
  const double frameMiB = w * h * 1.5 / (1024.0 * 1024.0);
  std::printf("%5dx%-5d %-16s %6d pictures  +%6ld KiB  (%.1f pictures of %.2f MiB)\n", w, h,
              pane ? "decoder + pane" : "decoder alone", n, added, added / 1024.0 / frameMiB,
              frameMiB);
  std::fflush(stdout);  // the child leaves with _exit
  av_packet_free(&pkt);
  av_bsf_free(&bsf);
  avformat_close_input(&fc);
  kw::DestroyWindow(hwnd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cache = kw::bench::DefaultCacheDir();
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--cache") == 0) cache = argv[++i];
  for (const kw::bench::ClipFormat format :
       {kw::bench::ClipFormat{1920, 1080, 4000}, kw::bench::ClipFormat{704, 576, 1000}}) {
    const std::string clip = kw::bench::EnsureClip(cache, format);
    if (clip.empty()) {
      std::fprintf(stderr, "decoder_memory: no clip (ffmpeg with libx264 needed)\n");
      return 1;
    }
    for (const bool pane : {false, true}) {
      std::fflush(stdout);
      const pid_t pid = fork();
      if (pid == 0) _exit(Measure(clip, pane, 200));
      int status = 0;
      waitpid(pid, &status, 0);
    }
  }
  return 0;
}
