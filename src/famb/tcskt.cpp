/*
 * Wraps a platform socket and passes the cancel event to every connect, wait, send and read.
 * Results are folded into counts: SendAll gives 0 or the full size, and ReadOnce gives -1 on close
 * or error and 0 on would-block.
 */
#include "famb/tcskt.h"

namespace kw::famb {

platform::ConnectResult TCSkt::OpenWait(const std::string& host, uint16_t port, int timeoutMs) {
  // An open socket counts as connected, so a later OpenWait keeps the existing connection whatever
  // host it names.
  if (sock_.IsOpen()) return platform::ConnectResult::Connected;
  return sock_.Connect(host, port, timeoutMs, cancel_);
}

bool TCSkt::WaitReadable(int timeoutMs) {
  return sock_.WaitReadable(timeoutMs, cancel_) == platform::WaitResult::Ready;
}

std::size_t TCSkt::SendAll(std::span<const uint8_t> src, int timeoutMs) {
  if (src.empty() || !sock_.IsOpen()) return 0;
  return sock_.SendAll(src, timeoutMs, kSendPiece, cancel_) ? src.size() : 0;
}

bool TCSkt::RecvExact(std::span<uint8_t> dst, int timeoutMs) {
  if (dst.empty()) return true;
  return sock_.IsOpen() && sock_.ReadExact(dst, timeoutMs, cancel_);
}

long TCSkt::ReadOnce(std::span<uint8_t> dst) {
  if (dst.empty() || !sock_.IsOpen()) return -1;
  const platform::RecvResult r = sock_.Recv(dst);
  switch (r.kind) {
    case platform::RecvResult::Data:
      return static_cast<long>(r.bytes);
    case platform::RecvResult::WouldBlock:
      return 0;
    default:
      return -1;
  }
}

long TCSkt::WaitAndReadOnce(std::span<uint8_t> dst, int timeoutMs) {
  if (!WaitReadable(timeoutMs)) return -1;
  const long n = ReadOnce(dst);
  // Unlike ReadOnce, a readable socket that yields 0 bytes is reported as -1 here.
  return n > 0 ? n : -1;
}

}  // namespace kw::famb
