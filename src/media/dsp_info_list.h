#pragma once
// The display list of a play object or file player: pointers to caller-owned
// TxDspInfo records, each at most once. The records are not owned; a caller keeps a
// record valid until it removes it. Any thread may add, remove or copy. A renderer
// copies the records' values out under the list's lock and draws from the copy with
// the lock released, so a window's callbacks may add or remove targets (even the one
// being drawn) without waiting for the renderer, and a removed record is never read
// again once Remove has returned.
//
// The records' fields are read (copied) under the process-wide record lock as well, the
// lock SetDspRecord writes under: a caller that changes a listed record (a window moved
// or resized) with SetDspRecord never lets a renderer see it half-changed.
#include <algorithm>
#include <mutex>
#include <vector>

#include "kwsdk/kwsdk.h"

namespace kw::media {

// The lock under which listed records are read and changed, one for the process.
std::mutex& DspRecordMutex();

// Writes the window, channel and rectangle (null: kept) of a record that renderers may
// be reading, as one change.
void SetDspRecord(TxDspInfo& record, int dspHandle, int channel, const TxRect* rect);

class TDspInfoLst {
 public:
  // Adds p unless it is already listed; false for null.
  bool Add(TxDspInfo* p) {
    if (!p) return false;
    std::lock_guard lock(mu_);
    if (std::find(items_.begin(), items_.end(), p) == items_.end()) items_.push_back(p);
    return true;
  }
  bool Remove(TxDspInfo* p) {
    if (!p) return false;
    std::lock_guard lock(mu_);
    items_.erase(std::remove(items_.begin(), items_.end(), p), items_.end());
    return true;
  }
  int Count() const {
    std::lock_guard lock(mu_);
    return static_cast<int>(items_.size());
  }
  // Whether the records of channel chl with a window (DspHandle > 0) are at least one
  // and all pass test.
  template <class Test>
  bool AllForChannel(int chl, Test test) const {
    std::lock_guard lock(mu_);
    std::lock_guard records(DspRecordMutex());
    bool any = false;
    for (const TxDspInfo* p : items_) {
      if (p->Channel != chl || p->DspHandle <= 0) continue;
      if (!test(*p)) return false;
      any = true;
    }
    return any;
  }
  // Copies the records whose channel is chl, last to first, into out (reusing its
  // storage, so a renderer does not allocate per picture).
  void CopyForChannel(int chl, std::vector<TxDspInfo>& out) const {
    out.clear();
    std::lock_guard lock(mu_);
    std::lock_guard records(DspRecordMutex());
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
      if ((*it)->Channel == chl) out.push_back(**it);
  }

 private:
  mutable std::mutex mu_;
  std::vector<TxDspInfo*> items_;
};

}  // namespace kw::media
