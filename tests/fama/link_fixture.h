#pragma once
// A device link connected to a small loopback server, and what its receive thread
// hands out, for the link tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "fama/device_link.h"
#include "loopback_server.h"
#include "unit_bytes.h"

namespace kw::fama::test {

// Collects what a receive thread hands out, and on which threads.
struct Collector {
  std::mutex mu;
  std::vector<std::vector<uint8_t>> units;
  std::vector<std::thread::id> threads;
  std::atomic<int> lost{0};

  void Add(std::span<const uint8_t> u) {
    std::lock_guard lock(mu);
    units.emplace_back(u.begin(), u.end());
    threads.push_back(std::this_thread::get_id());
  }
  UnitHandlers Handlers() {
    return {[this](std::span<const uint8_t> u) { Add(u); }, [this] { ++lost; }};
  }
  std::size_t Count() {
    std::lock_guard lock(mu);
    return units.size();
  }
};

// A link connected to a fresh server, and the server's end of it.
struct Connected {
  LoopbackServer server;
  DeviceLink link{kStreamConnMarkers};
  Fd peer;
  Connected() {
    EXPECT_EQ(link.Open("127.0.0.1", server.Port(), 2000), platform::ConnectResult::Connected);
    peer = server.Accept();
    EXPECT_GE(peer.get(), 0);
  }
};

// A video unit whose body (at least 4 bytes) starts with its 32-bit sequence number.
inline std::vector<uint8_t> Numbered(uint32_t seq, std::size_t body = 64) {
  std::vector<uint8_t> u =
      MakeUnit(stream::kMarkerVideo, std::max<std::size_t>(body, 4), static_cast<uint8_t>(seq));
  std::memcpy(u.data() + 8, &seq, 4);
  return u;
}
inline uint32_t SeqOf(std::span<const uint8_t> u) {
  uint32_t s = 0;
  std::memcpy(&s, u.data() + 8, 4);
  return s;
}

// Writes numbered units of varied sizes in varied pieces to fd until Finish, then a
// heartbeat to mark the end.
class NumberedWriter {
 public:
  explicit NumberedWriter(int fd)
      : thread_([this, fd] {
          for (; !stop_; ++written_)
            if (!WritePieces(fd, Numbered(written_, 100 + written_ % 300), 7 + written_ % 50))
              return;
          WritePieces(fd, MakeUnit(kMarkerHeartbeat, 0), 8);
        }) {}
  ~NumberedWriter() { Finish(); }
  // Stops and joins; how many numbered units went out.
  uint32_t Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return written_;
  }

 private:
  std::atomic<bool> stop_{false};
  uint32_t written_ = 0;
  std::thread thread_;
};

// True once the collector's last unit is the writer's closing heartbeat (which it removes).
inline bool TookEndMark(Collector& got) {
  std::lock_guard lock(got.mu);
  if (got.units.empty() || ReadUnitHead(got.units.back())->marker != kMarkerHeartbeat) return false;
  got.units.pop_back();
  got.threads.pop_back();
  return true;
}

// Reads one whole unit through the link's direct reader (under a hold, or before the
// receive thread starts); empty when it could not.
inline std::vector<uint8_t> ReadUnitDirect(DeviceLink& link, int timeoutMs = 3000) {
  std::vector<uint8_t> unit(UnitHeadLayout::kSize);
  if (!link.ReadExact(unit, timeoutMs)) return {};
  unit.resize(ReadUnitHead(unit)->UnitSize());
  if (unit.size() > UnitHeadLayout::kSize &&
      !link.ReadExact(std::span(unit).subspan(UnitHeadLayout::kSize), timeoutMs))
    return {};
  return unit;
}

}  // namespace kw::fama::test
