// Family-A byte streams from anywhere, cut into units by the cutter alone and by the
// receive thread reading a loopback connection. The units handed out must be whole,
// must carry an accepted marker, and must not depend on how the stream was split into
// reads.
//
// Input: byte 0 = piece count (low 4 bits), small cutter size (bits 4..6) and marker
// set (bit 7); then one byte per piece (its size - 1, the sizes are used in turn); the
// rest is the stream.
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <vector>

#include "fama/unit_cutter.h"
#include "fama/unit_receiver.h"
#include "loopback_peer.h"

namespace {

using kw::fama::MarkerSet;
using kw::fama::UnitCutter;
using Units = std::vector<std::vector<uint8_t>>;

constexpr std::size_t kMaxSends = 24;

struct Plan {
  std::vector<std::size_t> pieces;  // empty: as much as fits each time
  std::size_t smallCapacity = 0;
  MarkerSet markers;
  std::span<const uint8_t> stream;
};

Plan ReadPlan(std::span<const uint8_t> in) {
  Plan p;
  if (in.empty()) return p;
  const std::size_t count = std::min<std::size_t>(in[0] & 15u, in.size() - 1);
  p.smallCapacity = std::size_t{16} << ((in[0] >> 4) & 7u);  // 16 .. 2048 bytes
  p.markers = (in[0] & 0x80u) ? kw::fama::kCommandConnMarkers : kw::fama::kStreamConnMarkers;
  for (std::size_t i = 0; i < count; ++i) p.pieces.push_back(std::size_t{in[1 + i]} + 1);
  p.stream = in.subspan(1 + count);
  return p;
}

// The size of the k-th read: the planned piece, cut to what is left and to the space.
std::size_t PieceSize(const Plan& p, std::size_t k, std::size_t left, std::size_t space) {
  const std::size_t want = p.pieces.empty() ? space : p.pieces[k % p.pieces.size()];
  return std::min({want, left, space});
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckUnit(std::span<const uint8_t> unit, const MarkerSet& markers, std::size_t capacity) {
  const auto head = kw::fama::ReadUnitHead(unit);
  Check(head && markers.Contains(head->marker) && head->UnitSize() == unit.size() &&
        unit.size() <= capacity);
}

Units CutAll(const Plan& p, std::size_t capacity, bool inPieces) {
  UnitCutter cutter(p.markers, capacity);
  Units units;
  const auto take = [&](std::span<const uint8_t> u) {
    CheckUnit(u, p.markers, capacity);
    units.emplace_back(u.begin(), u.end());
  };
  std::size_t at = 0;
  for (std::size_t k = 0; at < p.stream.size(); ++k) {
    const std::span<uint8_t> space = cutter.Space();
    Check(!space.empty());
    const std::size_t n =
        inPieces ? PieceSize(p, k, p.stream.size() - at, space.size()) : space.size();
    const std::size_t copied = std::min(n, p.stream.size() - at);
    std::memcpy(space.data(), p.stream.data() + at, copied);
    cutter.Commit(copied);
    at += copied;
    cutter.Cut(take);
  }
  // What is left starts a unit that has not arrived whole; a direct reader gets it all.
  std::vector<uint8_t> rest(cutter.Buffered());
  Check(cutter.Take(rest) == rest.size() && cutter.Buffered() == 0);
  return units;
}

// The units the receive thread hands out for the stream written in the planned pieces,
// with a pause and resume after the first.
Units Receive(const Plan& p) {
  static const kw::fuzz::LoopbackListener listener;
  kw::platform::TcpSocket socket;
  Check(socket.Connect("127.0.0.1", listener.Port(), 2000) ==
        kw::platform::ConnectResult::Connected);
  const int peer = listener.Accept();
  Check(peer >= 0);

  std::mutex mu;
  std::condition_variable cv;
  bool lost = false;
  Units units;
  kw::fama::UnitReceiver receiver(socket, p.markers);
  Check(receiver.Start({[&](std::span<const uint8_t> u) {
                          CheckUnit(u, p.markers, kw::fama::kUnitBufferSize);
                          std::lock_guard lock(mu);
                          units.emplace_back(u.begin(), u.end());
                        },
                        [&] {
                          std::lock_guard lock(mu);
                          lost = true;
                          cv.notify_all();
                        }}));
  std::size_t at = 0;
  for (std::size_t k = 0; at < p.stream.size(); ++k) {
    // Every send wakes the receive thread: after kMaxSends pieces the rest goes at once,
    // so an input stays fast (the cutter alone takes every piece above).
    const std::size_t left = p.stream.size() - at;
    const std::size_t n = k + 1 < kMaxSends ? PieceSize(p, k, left, left) : left;
    Check(::send(peer, p.stream.data() + at, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n));
    at += n;
    if (k == 0) {
      Check(receiver.Pause(2000));
      receiver.Resume();
    }
  }
  ::shutdown(peer, SHUT_WR);  // the receive thread reads to the end, then reports the loss
  std::unique_lock lock(mu);
  Check(cv.wait_for(lock, std::chrono::seconds(5), [&] { return lost; }));
  lock.unlock();
  receiver.Stop();
  kw::fuzz::ResetPeer(peer);  // everything was read
  return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Plan plan = ReadPlan({data, size});
  if (plan.stream.empty()) return 0;
  // A small buffer: long units are dropped and the unfinished unit is moved often.
  Check(CutAll(plan, plan.smallCapacity, true) == CutAll(plan, plan.smallCapacity, false));
  // The receive buffer, through the receive thread.
  Check(Receive(plan) == CutAll(plan, kw::fama::kUnitBufferSize, true));
  return 0;
}
