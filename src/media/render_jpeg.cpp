/*
 * Compresses a BGRA view to JPEG in memory, using a compressor made for this call, then writes the
 * buffer to a file. If writing or closing fails, the file is removed again.
 */
#include "media/render_jpeg.h"

#include <turbojpeg.h>

#include <cstdio>
#include <memory>

namespace kw::media {
namespace {

struct TjFree {
  void operator()(void* h) const { tjDestroy(h); }
};
struct TjBufferFree {
  void operator()(unsigned char* p) const { tjFree(p); }
};
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool WriteJpeg(const std::string& path, const SurfaceView& image, int quality) {
  if (path.empty() || !image.bits || image.width <= 0 || image.height <= 0 ||
      image.stride < image.width * 4)
    return false;
  std::unique_ptr<void, TjFree> tj(tjInitCompress());
  if (!tj) return false;
  unsigned char* raw = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(tj.get(), image.bits, image.width, image.stride, image.height,
                             TJPF_BGRX, &raw, &size, TJSAMP_420, quality, 0);
  // The buffer is owned before rc is checked, so whatever turbojpeg allocated is freed on every
  // path.
  std::unique_ptr<unsigned char, TjBufferFree> jpeg(raw);
  if (rc != 0 || !jpeg || size == 0) return false;

  std::unique_ptr<std::FILE, FileClose> f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  const bool written = std::fwrite(jpeg.get(), 1, size, f.get()) == size;
  // Releasing before fclose lets its result be checked and keeps the deleter from closing the file
  // a second time.
  const bool closed = std::fclose(f.release()) == 0;
  if (written && closed) return true;
  std::remove(path.c_str());
  return false;
}

}  // namespace kw::media
