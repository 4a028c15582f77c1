// The whole picture path, TAVDecode -> TRender::Render into one library window of the
// picture's size, beside the ffmpeg command-line tool decoding and converting the same
// clip to BGRA (`ffmpeg -threads 1`) in the same run.
//
// Render/<case>: every frame is decoded, converted into the renderer's surface, given
// the three captions the live session draws (time, title, rate) and one indicator, and
// scaled without its default cut border (0.03) into the window. ratio is our frames per
// second divided by ffmpeg's (above 1: faster); cpu_ratio the same with CPU time. ffmpeg
// neither draws overlays nor scales, so the ratio includes that extra work.
// Render_NoCut/<case>: the same with DspCutScale 0, where the window copy is unscaled.
// The label names the scaler path the window step takes (copy, nearest, bilinear, area,
// swscale).
//
// Scale/<size>/<way>: the window step alone: the cut picture of a BGRA surface scaled
// into a window of the picture's size (or of a quarter of it, as in a grid of 16) by the
// renderer's scaler in nearest and in bilinear quality (the label names the path taken);
// by swscale's exact bilinear BGRA to BGRA scaling (what the renderer used before); and
// by swscale's fast bilinear filter into a scratch image whose rows are then copied into
// the window (that filter writes past the end of its target rows, so it cannot scale in
// place). frame_copy: one memcpy of the whole frame into the window, the least any
// window step costs.
//
// LineDouble/*: the two ways of showing a 704 x 288 field at 704 x 576: converting into
// every other line and copying each line once (what the renderer does), or letting
// swscale scale to double height.
//
// Memory/1080p: resident memory (VmRSS, KiB) before creating a renderer, after creating
// it, and after rendering 1080p pictures into a 1080p window.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench_util.h"
#include "media/avdecode.h"
#include "media/decode_convert.h"
#include "media/render.h"
#include "media/render_geometry.h"
#include "media/render_scaler.h"
#include "media/test_pattern_encoder.h"
#include "platform/window_table.h"
#include "render_rig.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace kw::media;
using kw::bench::Case;

void RenderPipeline(benchmark::State& state, Case c, double cut) {
  av_log_set_level(AV_LOG_ERROR);
  const EncodedClip& clip = kw::bench::ClipFor(c);
  if (clip.empty()) {
    state.SkipWithError("no encoder for this type");
    return;
  }
  kw::bench::RenderRig rig(c.width, c.height, cut);
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = kw::bench::ThreadCpuSeconds();
  for (auto _ : state) {
    if (!rig.PlayClip(c, clip)) {
      state.SkipWithError("decode failed");
      return;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpuSeconds = kw::bench::ThreadCpuSeconds() - cpuStart;
  kw::bench::ReportAgainstFfmpeg(state, clip, seconds, cpuSeconds);
  const PixelRect from = CutRect(c.width, c.height, cut);
  state.SetLabel(ScalePathName(BgraScaler::PathFor(ScaleQuality::kBilinear, from.Width(),
                                                   from.Height(), c.width, c.height)));
}

// A surface with a horizontal and a vertical gradient and a fine checker, so that no
// path can take a shortcut over uniform areas.
std::vector<uint8_t> PatternSurface(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / w);
      p[1] = static_cast<uint8_t>(y * 255 / h);
      p[2] = ((x / 4 + y / 4) & 1) ? 255 : 0;
      p[3] = 255;
    }
  return px;
}

enum class ScaleWay { kNearest, kBilinear, kSwscaleExact, kSwscaleFastScratch, kFrameCopy };

void ScaleWindowStep(benchmark::State& state, int w, int h, int tw, int th, ScaleWay way) {
  std::vector<uint8_t> src = PatternSurface(w, h);
  std::vector<uint8_t> dst(static_cast<size_t>(tw) * th * 4);
  std::vector<uint8_t> scratch(way == ScaleWay::kSwscaleFastScratch ? dst.size() + 64 : 0);
  const kw::SurfaceView source{src.data(), w, h, w * 4};
  kw::SurfaceView target{dst.data(), tw, th, tw * 4};
  const PixelRect from = CutRect(w, h, 0.03);
  BgraScaler scaler(way == ScaleWay::kNearest ? ScaleQuality::kNearest : ScaleQuality::kBilinear);
  SwsPtr sws;
  if (way == ScaleWay::kSwscaleExact)
    sws.reset(sws_getContext(from.Width(), from.Height(), AV_PIX_FMT_BGRA, tw, th, AV_PIX_FMT_BGRA,
                             SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr,
                             nullptr, nullptr));
  if (way == ScaleWay::kSwscaleFastScratch)
    sws.reset(sws_getContext(from.Width(), from.Height(), AV_PIX_FMT_BGRA, tw, th, AV_PIX_FMT_BGRA,
                             SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
  const uint8_t* const in[4] = {src.data() + (static_cast<size_t>(from.top) * w + from.left) * 4,
                                nullptr, nullptr, nullptr};
  const int inStride[4] = {w * 4, 0, 0, 0};
  uint8_t* const out[4] = {scratch.empty() ? dst.data() : scratch.data(), nullptr, nullptr,
                           nullptr};
  const int outStride[4] = {tw * 4, 0, 0, 0};
  for (auto _ : state) {
    bool ok = true;
    if (way == ScaleWay::kFrameCopy)
      std::memcpy(dst.data(), src.data(), dst.size());
    else if (sws)
      ok = sws_scale(sws.get(), in, inStride, 0, from.Height(), out, outStride) == th;
    else
      ok = scaler.Blit(source, from, target, {0, 0, tw, th});
    for (int y = 0; !scratch.empty() && y < th; ++y)
      std::memcpy(&dst[static_cast<size_t>(y) * tw * 4], &scratch[static_cast<size_t>(y) * tw * 4],
                  static_cast<size_t>(tw) * 4);
    if (!ok) {
      state.SkipWithError("scaling failed");
      return;
    }
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tw) * th);
  if (!sws && way != ScaleWay::kFrameCopy)
    state.SetLabel(ScalePathName(BgraScaler::PathFor(
        way == ScaleWay::kNearest ? ScaleQuality::kNearest : ScaleQuality::kBilinear, from.Width(),
        from.Height(), tw, th)));
}

// One decoded 704 x 288 field, kept for the line-doubling comparison.
struct Field {
  TAVDecode decoder;
  bool ok = false;
  Field() {
    av_log_set_level(AV_LOG_ERROR);
    const EncodedClip clip = EncodeTestPattern(MPEG4, 704, 288, 1, 1);
    decoder.SetVideoType(MPEG4);
    decoder.SetWidth(704);
    decoder.SetHeight(288);
    decoder.OpenVideo();
    decoder.SetDecodeStyle(Decode_All);
    ok = !clip.empty() &&
         decoder.FeedVideo(clip.frames[0].bytes, clip.frames[0].key) == VideoResult::kPicture;
  }
};

// Shows the field at 704 x 576, by converting and copying lines or by swscale alone.
void LineDouble(benchmark::State& state, bool copyLines) {
  Field field;
  PictureConverter conv;
  const int stride = 704 * 4;
  std::vector<uint8_t> surface(static_cast<size_t>(stride) * 576);
  for (auto _ : state) {
    const bool ok = copyLines ? conv.ToBgra(field.decoder.Picture(), 704, 288, surface, stride * 2)
                              : conv.ToBgra(field.decoder.Picture(), 704, 576, surface, stride);
    if (!field.ok || !ok) {
      state.SkipWithError("conversion failed");
      return;
    }
    for (int y = 0; copyLines && y < 576; y += 2)
      std::memcpy(&surface[static_cast<size_t>(y + 1) * stride],
                  &surface[static_cast<size_t>(y) * stride], stride);
    benchmark::DoNotOptimize(surface.data());
  }
}

void Memory1080p(benchmark::State& state) {
  av_log_set_level(AV_LOG_ERROR);
  const EncodedClip clip = EncodeTestPattern(H264, 1920, 1080, 25, 25);
  TAVDecode d;
  kw::bench::OpenDecoder(d, {H264, 1920, 1080, 25});
  d.FeedVideo(clip.frames[0].bytes, clip.frames[0].key);
  const int hwnd = kw::CreateWindow(1920, 1080, nullptr);
  TxDspInfo target{hwnd, 0, {0, 0, 1920, 1080}};
  kw::media::TDspInfoLst targets;
  targets.Add(&target);
  for (auto _ : state) {
    const long before = kw::bench::ResidentKiB();
    auto render = std::make_unique<TRender>();
    const long created = kw::bench::ResidentKiB();
    render->SetTexts(kw::bench::SessionCaptions());
    for (const auto& f : clip.frames)
      if (d.FeedVideo(f.bytes, f.key) == VideoResult::kPicture)
        render->Render(d.Picture(), 0, targets);
    const long rendered = kw::bench::ResidentKiB();
    state.counters["rss_before_KiB"] = static_cast<double>(before);
    state.counters["rss_created_KiB"] = static_cast<double>(created);
    state.counters["rss_rendered_KiB"] = static_cast<double>(rendered);
    state.counters["growth_KiB"] = static_cast<double>(rendered - before);
  }
  kw::DestroyWindow(hwnd);
}

}  // namespace

int main(int argc, char** argv) {
  for (const auto& nc : kw::bench::kPictureCases) {
    for (double cut : {0.03, 0.0})
      benchmark::RegisterBenchmark(
          (std::string(cut > 0 ? "Render/" : "Render_NoCut/") + nc.name).c_str(),
          [c = nc.c, cut](benchmark::State& s) { RenderPipeline(s, c, cut); })
          ->MinTime(1)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
  }
  for (const auto& [name, w, h, tw, th] :
       {std::tuple{"1920x1080", 1920, 1080, 1920, 1080}, std::tuple{"704x576", 704, 576, 704, 576},
        std::tuple{"1920x1080_to_480x270", 1920, 1080, 480, 270}}) {
    for (const auto& [way, wayName] :
         {std::pair{ScaleWay::kNearest, "nearest"}, std::pair{ScaleWay::kBilinear, "bilinear"},
          std::pair{ScaleWay::kSwscaleExact, "swscale_exact"},
          std::pair{ScaleWay::kSwscaleFastScratch, "swscale_fast_scratch"},
          std::pair{ScaleWay::kFrameCopy, "frame_copy"}}) {
      if (way == ScaleWay::kFrameCopy && (tw != w || th != h)) continue;
      benchmark::RegisterBenchmark(
          (std::string("Scale/") + name + "/" + wayName).c_str(),
          [w = w, h = h, tw = tw, th = th, way = way](benchmark::State& s) {
            ScaleWindowStep(s, w, h, tw, th, way);
          })
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::RegisterBenchmark("LineDouble/convert_and_copy", LineDouble, true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("LineDouble/swscale_double_height", LineDouble, false)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Memory/1080p", Memory1080p)->Iterations(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
