#pragma once
// One search of a record server on a connection of its own: connect, log in, search,
// close. The caller's cancel test is looked at every kCancelPollMs while the search
// waits; once it answers true every wait of the connection ends at once, so a search
// ends within about that time of a cancel (a first reply that came keeps its entries,
// marked SearchEnd::kCancelled).
//
// Threads: blocks the calling thread; cancelled() runs on a watcher thread of the search.
#include <functional>

#include "remote/rec_client.h"
#include "remote/rec_search.h"

namespace kw::remote {

inline constexpr int kCancelPollMs = 50;

RecSearchResult SearchOnce(const RecServerLogin& server, const RecSearchRequest& request,
                           const std::function<bool()>& cancelled, RecTimeouts timeouts = {});

}  // namespace kw::remote
