#pragma once
// Cuts the packets a family-B device sends on its command connection (alarm
// notifications) out of the byte stream: each is a TC2Head with both magics and the
// payload it announces, a payload capped at kMaxPayload (the rest of a longer one is
// read as the next packet's bytes). Bytes that do not start a header are skipped one at
// a time, so two packets that arrive in one read are both seen and a damaged one costs
// only itself.
//
// Threads: one, the connection's reader; the sink runs on it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kw::famb {

class CommandCutter {
 public:
  static constexpr std::size_t kMaxPayload = 1460 - 48;
  // packet: the header and its payload.
  using Sink = std::function<void(std::span<const uint8_t> packet)>;

  explicit CommandCutter(Sink sink) : sink_(std::move(sink)) {}
  void Feed(std::span<const uint8_t> bytes);
  std::size_t Pending() const { return pending_.size(); }

 private:
  Sink sink_;
  std::vector<uint8_t> pending_;
};

}  // namespace kw::famb
