#pragma once
// The display list of a play object or file player: pointers to caller-owned
// TxDspInfo records, each at most once. The records are not owned; a caller keeps a
// record valid until it removes it. Any thread may add, remove or walk; walkers hold
// the list's lock for the whole walk, so a record is never removed mid-draw.
#include <algorithm>
#include <mutex>
#include <vector>

#include "kwsdk/kwsdk.h"

namespace kw::media {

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
  // Calls f(const TxDspInfo&) for each record from last to first, under the lock.
  template <class F>
  void WalkBackward(F&& f) const {
    std::lock_guard lock(mu_);
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) f(**it);
  }

 private:
  mutable std::mutex mu_;
  std::vector<TxDspInfo*> items_;
};

}  // namespace kw::media
