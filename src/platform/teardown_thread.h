#pragma once
// The library's teardown thread: objects that must be stopped and joined, but were
// freed on one of the library's own threads (from inside an application callback), are
// torn down here instead, after the callback has returned. No thread ever joins itself.
//
// Threads: any thread may call TearDownLater; the jobs run one at a time, in order, on
// the teardown thread, which starts on first use and is joined when the library
// unloads (jobs still queued then run first).
#include <functional>

namespace kw {

// Queues job for the teardown thread.
void TearDownLater(std::function<void()> job);
// True on the teardown thread.
bool OnTeardownThread();

}  // namespace kw
