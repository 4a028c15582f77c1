#pragma once
// Writes a BGRA image as a baseline JPEG file with libturbojpeg.
//
// Threads: any thread; each call has its own compressor.
#include <cstdint>
#include <string>

#include "platform/surface.h"

namespace kw::media {

inline constexpr int kSnapshotQuality = 80;

// Compresses image (4:2:0 sampling) and writes it to path, replacing a file of that
// name. False, with no file left behind, when the image is empty, compression fails or
// the file cannot be written completely.
bool WriteJpeg(const std::string& path, const SurfaceView& image, int quality);

}  // namespace kw::media
