// Decode + convert-to-BGRA throughput of TAVDecode and PictureConverter, beside the
// ffmpeg command-line tool doing the same work on the same clip in the same run.
//
// For each case a test-pattern clip is encoded, decoded frame by frame and converted to a
// BGRA image of the picture's own size (no drawing into a window). The clip is also
// written to a temporary file and given to `ffmpeg -threads 1 ... -pix_fmt bgra -f null`
// with -benchmark; its real time for decoding and converting gives ffmpeg_fps. ratio is
// our frames per second divided by ffmpeg's (above 1: faster than ffmpeg). cpu_fps,
// ffmpeg_cpu_fps and cpu_ratio do the same with CPU time, which a busy machine disturbs
// less than real time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_util.h"
#include "media/avdecode.h"
#include "media/decode_convert.h"
#include "media/test_pattern_encoder.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace kw::media;
using namespace kw::bench;

void DecodeAndConvert(benchmark::State& state, Case c) {
  av_log_set_level(AV_LOG_ERROR);
  const EncodedClip& clip = kw::bench::ClipFor(c);
  if (clip.empty()) {
    state.SkipWithError("no encoder for this type");
    return;
  }
  PictureConverter conv;
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ThreadCpuSeconds();
  for (auto _ : state) {
    if (!kw::bench::DecodeAndConvertClip(c, clip, conv)) {
      state.SkipWithError("decoding or conversion failed");
      return;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpuSeconds = ThreadCpuSeconds() - cpuStart;
  kw::bench::ReportAgainstFfmpeg(state, clip, seconds, cpuSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  for (const auto& nc : kw::bench::kPictureCases)
    benchmark::RegisterBenchmark((std::string("DecodeAndConvert/") + nc.name).c_str(),
                                 DecodeAndConvert, nc.c)
        ->MinTime(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
