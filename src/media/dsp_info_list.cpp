/*
 * Provides the process-wide record lock and the writer that changes a display record's fields
 * under it.
 */
#include "media/dsp_info_list.h"

namespace kw::media {

std::mutex& DspRecordMutex() {
  static std::mutex m;
  return m;
}

void SetDspRecord(TxDspInfo& record, int dspHandle, int channel, const TxRect* rect) {
  std::lock_guard lock(DspRecordMutex());
  record.DspHandle = dspHandle;
  record.Channel = channel;
  // A null rect keeps the record's old rectangle.
  if (rect) record.DspRect = *rect;
}

}  // namespace kw::media
