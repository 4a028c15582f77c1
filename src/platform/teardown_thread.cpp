#include "platform/teardown_thread.h"

#include "platform/worker.h"

namespace kw {
namespace {

// Made on first use; at unload its destructor runs what is still queued, then joins.
Worker& Teardown() {
  static Worker worker("teardown", Worker::OnStop::Finish);
  return worker;
}

}  // namespace

void TearDownLater(std::function<void()> job) {
  if (job) Teardown().Post(std::move(job));
}

bool OnTeardownThread() {
  return Teardown().OnWorkerThread();
}

}  // namespace kw
