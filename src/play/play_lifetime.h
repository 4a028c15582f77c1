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

// Closes obj (its handle already removed) and lets it go: BeginClose stops its
// callbacks at once, Close stops and joins its threads, here or on the teardown thread.
// Serves play objects and file players alike.
template <class T>
void CloseAndRelease(std::shared_ptr<T> obj) {
  if (!obj) return;
  obj->BeginClose();
  if (MustTearDownElsewhere()) {
    TearDownLater([p = std::move(obj)]() mutable {
      p->Close();
      p.reset();
    });
    return;
  }
  obj->Close();
}

inline void FreePlay(std::shared_ptr<TPlay> play) {
  CloseAndRelease(std::move(play));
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
