#pragma once
// The camera clips the wall benchmark serves: one scene, made with the ffmpeg
// command-line tool from its generated sources and encoded with libx264 like a camera's
// stream (main profile, no B-frames, a key frame every 2 s, a bit-rate cap of one
// second's worth), once per size and bit rate, and kept in a cache folder.
//
// The scene: a still fractal background (fine detail and smooth areas) under a slow
// pan, a patch of cellular automaton (like leaves moving in the wind), a small test
// picture crossing the view (a passing object) and temporal noise over everything (the
// sensor's), so the encoder spends its bits as on a camera's picture.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kw::bench {

struct ClipFormat {
  int width, height;
  int kbps;
  int fps = 25;
  int seconds = 10;
  int Frames() const { return fps * seconds; }
};

// ${XDG_CACHE_HOME:-$HOME/.cache}/kwsdk-bench, or $TMPDIR/kwsdk-bench without a home.
inline std::string DefaultCacheDir() {
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x)
    return std::string(x) + "/kwsdk-bench";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.cache/kwsdk-bench";
  const char* t = std::getenv("TMPDIR");
  return std::string(t && *t ? t : "/tmp") + "/kwsdk-bench";
}

// The clip's file in `dir`; the name holds everything that makes it (the trailing
// number counts versions of the scene).
inline std::string ClipPath(const std::string& dir, const ClipFormat& c) {
  return dir + "/camera_" + std::to_string(c.width) + "x" + std::to_string(c.height) + "_" +
         std::to_string(c.kbps) + "k_" + std::to_string(c.fps) + "fps_" +
         std::to_string(c.seconds) + "s_1.mp4";
}

// The clip's path, made first when it is not in `dir` yet (written under another name
// and renamed when complete, so a broken run leaves no clip behind); empty when ffmpeg
// fails.
inline std::string EnsureClip(const std::string& dir, const ClipFormat& c) {
  const std::string path = ClipPath(dir, c);
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
  if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0) return {};
  const std::string fps = std::to_string(c.fps);
  const std::string rate = std::to_string(c.kbps) + "k";
  const std::string part = path + ".part";
  std::fprintf(stderr, "making %s (once; this takes a minute)\n", path.c_str());
  const std::string cmd =
      "ffmpeg -hide_banner -nostdin -loglevel error -y"
      " -f lavfi -i 'mandelbrot=s=2304x1296:rate=" +
      fps +
      ":start_scale=0.6:end_scale=0.6:maxiter=512,trim=end_frame=1,loop=loop=-1:size=1'"
      " -f lavfi -i 'testsrc2=s=320x180:rate=" +
      fps +
      "'"
      " -f lavfi -i 'life=s=384x216:rate=" +
      fps +
      ":ratio=0.3:mold=10:life_color=#c8c0a0:death_color=#404838:mold_color=#606850,"
      "scale=768:432:flags=neighbor'"
      " -filter_complex '[0]setpts=N/" +
      fps +
      "/TB,crop=1920:1080:x=192+190*sin(t*0.35):y=108+100*sin(t*0.23),hue=s=0.5[bg];"
      "[bg][2]overlay=x=1100:y=560[b2];"
      "[b2][1]overlay=x=mod(t*160\\,2240)-320:y=700+40*sin(t),noise=alls=10:allf=t,"
      "scale=" +
      std::to_string(c.width) + ":" + std::to_string(c.height) +
      ",format=yuv420p'"
      " -t " +
      std::to_string(c.seconds) + " -r " + fps +
      " -c:v libx264 -preset fast -profile:v main -bf 0 -b:v " + rate + " -maxrate " + rate +
      " -bufsize " + rate + " -g " + std::to_string(2 * c.fps) + " -keyint_min " +
      std::to_string(2 * c.fps) + " -sc_threshold 0 -f mp4 '" + part + "'";
  if (std::system(cmd.c_str()) != 0 || std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    return {};
  }
  return path;
}

}  // namespace kw::bench
