// KwFile_ entry points: forwards to the record-file converter.
#include <cstdint>
#include <limits>

#include "api/api_call.h"
#include "kwsdk/kwsdk.h"
#include "recfile/record_convert.h"

namespace {

// Progress values as the C callback's 32-bit ints: bytes while the size fits, KiB for
// larger sources (the ratio is what a progress display needs).
int ProgressValue(uint64_t value, uint64_t size) {
  constexpr uint64_t kMax = std::numeric_limits<int32_t>::max();
  if (size > kMax) value >>= 10;
  return static_cast<int>(value > kMax ? kMax : value);
}

}  // namespace

extern "C" {

unsigned char KwFile_TransformToAVI(const char* SrcFile, const char* DstFile, int* IsCancel,
                                    TOnFile_Transform CallBack, int UserCustom) {
  if (!SrcFile || !DstFile) return 0;
  return kw::api::Guarded("KwFile_TransformToAVI", [&]() -> unsigned char {
    kw::recfile::ConvertProgressFn progress;
    if (CallBack)
      progress = [&](const kw::recfile::ConvertProgress& p) {
        CallBack(p.id, ProgressValue(p.position, p.size), ProgressValue(p.size, p.size),
                 p.done ? 1 : 0, UserCustom);
      };
    return kw::recfile::ConvertRecord(SrcFile, DstFile, IsCancel, progress).ok() ? 1 : 0;
  });
}

}  // extern "C"
