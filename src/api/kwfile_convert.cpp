// KwFile_ entry points: forwards to the record-file converter.
#include "api/api_call.h"
#include "kwsdk/kwsdk.h"
#include "recfile/record_convert.h"

extern "C" {

unsigned char KwFile_TransformToAVI(const char* SrcFile, const char* DstFile, int* IsCancel,
                                    TOnFile_Transform CallBack, int UserCustom) {
  // Either path missing fails at once, before the converter is reached or the callback is called.
  if (!SrcFile || !DstFile) return 0;
  return kw::api::Guarded("KwFile_TransformToAVI", [&]() -> unsigned char {
    kw::recfile::ConvertProgressFn progress;
    // Without a callback the progress function is left empty and handed on that way.
    if (CallBack)
      progress = [&](const kw::recfile::ConvertProgress& p) {
        using kw::recfile::ProgressUnits;
        // Both values are scaled against the same size, so position and total always come out in
        // the same unit and keep their ratio.
        CallBack(p.id, ProgressUnits(p.position, p.size), ProgressUnits(p.size, p.size),
                 p.done ? 1 : 0, UserCustom);
      };
    // 1 only when the conversion result reports ok; an exception is logged through Guarded and
    // gives 0.
    return kw::recfile::ConvertRecord(SrcFile, DstFile, IsCancel, progress).ok() ? 1 : 0;
  });
}

}  // extern "C"
