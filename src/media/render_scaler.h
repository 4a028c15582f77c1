#pragma once
// BgraScaler: scales a rectangle of one BGRA image into a rectangle of another, clipped
// to the target, writing nothing outside the visible part of the target rectangle.
//
// Paths, chosen per call by the sizes (PathFor):
// - copy: source and target rectangles of one size, row by row;
// - nearest: each target pixel takes the source pixel under its centre;
// - bilinear: two taps per axis with 8-bit weights; every source row is scaled
//   horizontally once into a row cache and each target row blends the two cached rows
//   it lies between. Both passes have AVX2 and AVX-512 forms that give the plain
//   loops' bytes; their target rows bypass the cache (streaming stores);
// - area: reductions below half size (down to 1/64) in bilinear quality: each target
//   pixel is the mean of the box of source pixels it covers, so that fine detail
//   averages out instead of flickering;
// - swscale: the remaining reductions below half size (one side enlarged while the
//   other is reduced below half, or below 1/64) go through swscale's bilinear filter.
//
// The index and weight tables of a source-rectangle/target-rectangle/clip combination
// are kept, a few combinations at a time, as are the swscale contexts, so that a
// renderer drawing into several windows of steady sizes allocates nothing per picture.
//
// Threads: one scaler per renderer, used by one thread at a time.
#include <array>
#include <cstdint>
#include <vector>

#include "kwsdk/kwsdk.h"
#include "media/avdecode_ffmpeg.h"
#include "media/render_geometry.h"
#include "platform/surface.h"

namespace kw::media {

enum class ScaleQuality {
  kNearest,   // nearest neighbour at every size
  kBilinear,  // bilinear; area averaging below half size
};

enum class ScalePath { kCopy, kNearest, kBilinear, kArea, kSwscale };

// Instruction sets of the bilinear horizontal pass; every one gives the same bytes.
enum class ScaleIsa { kPlain, kAvx2, kAvx512 };

// The instruction sets this processor runs, plain first, the fastest last.
std::vector<ScaleIsa> AvailableScaleIsas();

const char* ScalePathName(ScalePath path);

// Where the visible target columns or rows of a scaling take their source pixels from.
struct BgraScalerAxis {
  std::vector<int32_t> i0;  // first tap (nearest: the only one; area: box start)
  std::vector<int32_t> i1;  // second tap (bilinear); box end (area)
  std::vector<uint8_t> w;   // weight of the second tap, /256 (bilinear); box size (area)
};

// The horizontal taps of a bilinear scaling in the form the vector passes read them:
// per block of `lanes` target pixels its first source column (-1: the block takes the
// plain loop), and per pixel the two taps relative to that column and to the one after
// it, and the weight of the second tap as w << 7 in both 16-bit halves.
struct BgraScalerBlocks {
  std::vector<int32_t> base;
  std::vector<int32_t> rel0, rel1;
  std::vector<uint32_t> weights;
};

class BgraScaler {
 public:
  // Table sets and swscale contexts kept before the least recently used is replaced.
  static constexpr int kCached = 6;
  // Largest side of a source or target.
  static constexpr int kMaxSide = 16384;

  // On the fastest instruction set the processor runs.
  explicit BgraScaler(ScaleQuality quality = ScaleQuality::kBilinear);
  // On the given instruction set, which the caller has found in AvailableScaleIsas().
  BgraScaler(ScaleQuality quality, ScaleIsa isa);

  // The path that scales a fromW x fromH source rectangle into a toW x toH target
  // rectangle.
  static ScalePath PathFor(ScaleQuality quality, int fromW, int fromH, int64_t toW, int64_t toH);

  // Scales the part `from` of source into the rectangle `to` of target (client
  // coordinates, right and bottom exclusive), clipped to the target. A rectangle that
  // lies partly outside shows the matching part of the picture. False when nothing
  // could be drawn (empty or inverted rectangle, `from` not inside the source, a side
  // above kMaxSide, swscale refused); true when the rectangle is merely outside the
  // target.
  bool Blit(const SurfaceView& source, const PixelRect& from, SurfaceView& target,
            const TxRect& to);

 private:
  using Axis = BgraScalerAxis;
  struct Plan {
    PixelRect from;
    int sourceWidth = 0;
    int64_t l = 0, t = 0, r = 0, b = 0;  // target rectangle
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // its visible part
    ScalePath path = ScalePath::kCopy;
    uint64_t used = 0;
    Axis x, y;
    BgraScalerBlocks blocks;  // bilinear: x for the vector passes
  };
  struct SwsEntry {
    int srcW = 0, srcH = 0, dstW = 0, dstH = 0;
    uint64_t used = 0;
    SwsPtr sws;
  };

  Plan& PlanFor(const PixelRect& from, int sourceWidth, int64_t l, int64_t t, int64_t r, int64_t b,
                int x0, int y0, int x1, int y1);
  void Nearest(const Plan& p, const SurfaceView& source, SurfaceView& target);
  void Bilinear(const Plan& p, const SurfaceView& source, SurfaceView& target);
  void Area(const Plan& p, const SurfaceView& source, SurfaceView& target);
  // The source row scaled horizontally into the row cache slot.
  const uint32_t* ScaledRow(const Plan& p, const SurfaceView& source, int row, int slot);
  bool Swscale(const SurfaceView& source, const PixelRect& from, SurfaceView& target, int64_t l,
               int64_t t, int64_t r, int64_t b, int x0, int y0, int x1, int y1);
  SwsContext* Context(int srcW, int srcH, int dstW, int dstH);

  ScaleQuality quality_;
  ScaleIsa isa_;
  uint64_t tick_ = 0;
  std::array<Plan, kCached> plans_;
  std::array<SwsEntry, kCached> contexts_;
  // Bilinear row cache: two horizontally scaled source rows and the rows they hold.
  std::array<std::vector<uint32_t>, 2> rows_;
  std::array<int, 2> rowOf_{-1, -1};
  // Area: per-byte column sums of the source rows of one target row.
  std::vector<uint16_t> columnSums_;
};

}  // namespace kw::media
