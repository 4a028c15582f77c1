// The picture path beside ffmpeg, measured in alternation so that the machine's
// drifting speed weighs on both sides alike.
//
// For each clip of kPictureCases whose name contains the filter argument, `rounds`
// rounds run, each measuring in turn:
//   ffmpeg   `ffmpeg -threads 1` decoding the clip (repeated to last about a second) and
//            converting every picture to BGRA at its own size;
//   convert  TAVDecode and PictureConverter doing the same: decoding and converting into
//            a BGRA buffer of the picture's size (a check on the comparison itself);
//   nocut    the whole picture path of a live session (decoding, conversion into the
//            renderer's surface, captions and indicator, drawing into a window of the
//            picture's size) with DspCutScale 0;
//   cut      the same with the renderer's default cut border of 0.03, which makes the
//            window step a bilinear enlargement;
//   ffwin    ffmpeg producing the window's picture of `cut`: cropping the border and
//            scaling back to the picture's size while converting to BGRA.
// Ours run interleaved, one pass over the clip of each in turn, until each has had at
// least `seconds` of CPU time, so that the machine's drift within a round weighs on the
// three alike; ffmpeg, a separate process, runs once before and once after them. Every
// figure is CPU time per frame (user + system for ffmpeg, the thread's for ours). The
// ratios of a round: ffmpeg's time divided by ours (above 1: faster than ffmpeg), and
// our decode-and-convert time divided by the picture path's (the share of the picture
// path's time that decoding and conversion take, the part ffmpeg does too); printed are
// the median over the rounds and the lowest and highest.
//
// Usage: paired_bench [rounds (5)] [filter ("")] [seconds (0.5)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "media/decode_convert.h"
#include "media/render_geometry.h"
#include "render_rig.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using kw::bench::Case;
using kw::media::EncodedClip;

// CPU seconds per frame of each pass function, run in turn one pass over the clip
// each until every one has had at least `seconds`; empty when a pass fails.
std::vector<double> InterleavedPerFrame(const EncodedClip& clip, double seconds,
                                        const std::vector<std::function<bool()>>& passes) {
  std::vector<double> cpu(passes.size(), 0.0);
  long rounds = 0;
  while (*std::min_element(cpu.begin(), cpu.end()) < seconds) {
    for (size_t i = 0; i < passes.size(); ++i) {
      const double start = kw::bench::ThreadCpuSeconds();
      if (!passes[i]()) return {};
      cpu[i] += kw::bench::ThreadCpuSeconds() - start;
    }
    ++rounds;
  }
  for (double& c : cpu) c /= static_cast<double>(rounds) * static_cast<double>(clip.frames.size());
  return cpu;
}

struct Stat {
  double median = 0, low = 0, high = 0;
};

Stat Summary(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string filter = argc > 2 ? argv[2] : "";
  const double seconds = argc > 3 ? std::max(0.05, std::atof(argv[3])) : 0.5;
  av_log_set_level(AV_LOG_ERROR);
  std::printf(
      "CPU time per frame; ratios of one round, median [low, high]"
      " of %d rounds\n\n",
      rounds);
  std::printf(
      "| clip | ffmpeg fps | convert | nocut | cut | convert / nocut | convert / cut | ffwin / "
      "cut |\n|---|---|---|---|---|---|---|---|\n");
  int failures = 0;
  for (const auto& nc : kw::bench::kPictureCases) {
    if (std::string(nc.name).find(filter) == std::string::npos) continue;
    const Case c = nc.c;
    const EncodedClip& clip = kw::bench::ClipFor(c);
    const std::string path = kw::bench::TempDir() + "/kw_paired_bench_" + std::to_string(getpid()) +
                             "." + kw::bench::RawFormat(c.type);
    const long frames = static_cast<long>(clip.frames.size());
    // The border the renderer cuts, and ffmpeg's crop and scale back to the window.
    const kw::media::PixelRect cut = kw::media::CutRect(c.width, c.height, 0.03);
    const std::string window = "crop=" + std::to_string(cut.Width()) + ":" +
                               std::to_string(cut.Height()) + ":" + std::to_string(cut.left) + ":" +
                               std::to_string(cut.top) + ",scale=" + std::to_string(c.width) + ":" +
                               std::to_string(c.height);
    const int copies = kw::bench::WriteRepeatedClip(path, clip);
    if (copies == 0) {
      std::printf("| %s | no ffmpeg or no clip | | | | | | |\n", nc.name);
      std::remove(path.c_str());
      ++failures;
      continue;
    }
    kw::media::PictureConverter conv;
    kw::bench::RenderRig noCutRig(c.width, c.height, 0.0), cutRig(c.width, c.height, 0.03);
    std::vector<double> ffmpegFps, convert, noCut, withCut, noCutShare, cutShare, window2;
    for (int r = 0; r < rounds; ++r) {
      const auto before = kw::bench::FfmpegRun(path, c.type, frames * copies);
      const std::vector<double> ours = InterleavedPerFrame(
          clip, seconds,
          {[&] { return kw::bench::DecodeAndConvertClip(c, clip, conv); },
           [&] { return noCutRig.PlayClip(c, clip); }, [&] { return cutRig.PlayClip(c, clip); }});
      const auto after = kw::bench::FfmpegRun(path, c.type, frames * copies);
      const auto ffwin = kw::bench::FfmpegRun(path, c.type, frames * copies, window);
      if (!before || !after || !ffwin || ours.empty()) {
        ++failures;
        continue;
      }
      const double ff = (before->cpu + after->cpu) / 2;
      ffmpegFps.push_back(1 / ff);
      convert.push_back(ff / ours[0]);
      noCut.push_back(ff / ours[1]);
      withCut.push_back(ff / ours[2]);
      noCutShare.push_back(ours[0] / ours[1]);
      cutShare.push_back(ours[0] / ours[2]);
      window2.push_back(ffwin->cpu / ours[2]);
    }
    std::remove(path.c_str());
    if (ffmpegFps.empty()) {
      std::printf("| %s | every round failed | | | | | | |\n", nc.name);
      continue;
    }
    auto cell = [](const std::vector<double>& v) {
      const Stat s = Summary(v);
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.2f [%.2f, %.2f]", s.median, s.low, s.high);
      return std::string(buf);
    };
    std::printf("| %s | %.0f | %s | %s | %s | %s | %s | %s |\n", nc.name, Summary(ffmpegFps).median,
                cell(convert).c_str(), cell(noCut).c_str(), cell(withCut).c_str(),
                cell(noCutShare).c_str(), cell(cutShare).c_str(), cell(window2).c_str());
    std::fflush(stdout);
  }
  return failures ? 1 : 0;
}
