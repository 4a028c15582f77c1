#pragma once
// How a play object ends. The object is stopped and its threads joined on a thread that
// is none of its own: KwNet_Free on an application thread closes it there; freed from
// inside one of the library's callbacks (on a receive, decode, worker or event loop
// thread) it stops raising callbacks at once and is closed on the teardown thread after
// the callback has returned. No thread ever joins itself.
#include <memory>
#include <utility>

#include "platform/library_thread.h"
#include "platform/teardown_thread.h"
#include "play/iplay.h"

namespace kw {

// True where an object may not be closed or destroyed in place: on one of the library's
// threads (it could be one of the object's own), except the teardown thread.
inline bool MustTearDownElsewhere() {
  return OnLibraryThread() && !OnTeardownThread();
}

// Closes play (its handle already removed) and lets it go.
inline void FreePlay(std::shared_ptr<TPlay> play) {
  if (!play) return;
  play->BeginClose();
  if (MustTearDownElsewhere()) {
    TearDownLater([p = std::move(play)]() mutable {
      p->Close();
      p.reset();
    });
    return;
  }
  play->Close();
}

// Deleter of shared objects whose destructor must never run on one of the library's
// own threads (there it would join the thread it runs on): a last reference dropped
// there hands the object to the teardown thread.
template <class T>
struct LibraryDeleter {
  void operator()(T* p) const {
    if (MustTearDownElsewhere())
      TearDownLater([p] { delete p; });
    else
      delete p;
  }
};

}  // namespace kw
