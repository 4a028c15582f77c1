/*
 * Runs one search on a client of its own: connect, then search only if connect gave kOk. When a
 * cancel test is given, a watcher thread polls it and cancels the client, and that thread is
 * stopped and joined before the client closes.
 */
#include "remote/rec_search_once.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/library_thread.h"

namespace kw::remote {

RecSearchResult SearchOnce(const RecServerLogin& server, const RecSearchRequest& request,
                           const std::function<bool()>& cancelled, RecTimeouts timeouts) {
  RecClient client(timeouts);
  std::jthread watcher;
  if (cancelled) {
    watcher = std::jthread([&](std::stop_token stop) {
      MarkLibraryThread();
      std::mutex mu;
      std::condition_variable_any cv;
      std::unique_lock lock(mu);
      while (!stop.stop_requested()) {
        if (cancelled()) {
          client.Cancel();
          return;
        }
        // The predicate never holds, so the wait ends only on the poll timeout or on a stop
        // request, and the loop then checks the stop token again.
        cv.wait_for(lock, stop, std::chrono::milliseconds(kCancelPollMs), [] { return false; });
      }
    });
  }
  RecSearchResult result;
  result.status = client.Connect(server);
  if (result.status == RecStatus::kOk) result = client.Search(request);
  // The watcher holds client and cancelled by reference, so it is stopped and joined before Close
  // and before they go out of scope.
  if (watcher.joinable()) {
    watcher.request_stop();
    watcher.join();
  }
  client.Close();
  return result;
}

}  // namespace kw::remote
