#include "fama/device_link.h"

namespace kw::fama {

DeviceLink::DeviceLink(MarkerSet markers) : receiver_(socket_, markers) {}

DeviceLink::~DeviceLink() {
  Close();
}

platform::ConnectResult DeviceLink::Open(const std::string& host, uint16_t port, int timeoutMs) {
  Close();
  const auto address = platform::ResolveIPv4(host);
  if (!address) return platform::ConnectResult::BadAddress;
  std::scoped_lock lock(sendMu_, exchangeMu_);
  receiver_.Cutter().Reset();
  return socket_.Connect(*address, port, timeoutMs);
}

void DeviceLink::Close() {
  socket_.Shutdown();  // wakes the receive thread and any blocked sender or reader
  receiver_.Stop();
  std::scoped_lock lock(sendMu_, exchangeMu_);
  socket_.Close();
}

void DeviceLink::SetMarkers(MarkerSet markers) {
  if (receiver_.IsIdle()) receiver_.Cutter().SetMarkers(markers);
}

bool DeviceLink::StartReceive(UnitHandlers handlers) {
  std::lock_guard lock(exchangeMu_);
  return receiver_.Start(std::move(handlers));
}

bool DeviceLink::Send(std::span<const uint8_t> bytes, int timeoutMs) {
  std::lock_guard lock(sendMu_);
  return socket_.SendAll(bytes, timeoutMs, kSendPieceSize);
}

DeviceLink::Hold::Hold(DeviceLink& link, int timeoutMs) : link_(&link), lock_(link.exchangeMu_) {
  held_ = link.receiver_.Pause(timeoutMs);
}

DeviceLink::Hold::~Hold() {
  if (lock_.owns_lock()) link_->receiver_.Resume();
}

DeviceLink::Hold DeviceLink::HoldReceiver(int timeoutMs) {
  return Hold(*this, timeoutMs);
}

bool DeviceLink::ReadExact(std::span<uint8_t> dst, int timeoutMs) {
  if (dst.empty() || !receiver_.IsIdle()) return false;
  const std::size_t buffered = receiver_.Cutter().Take(dst);
  if (buffered == dst.size()) return true;
  return socket_.ReadExact(dst.subspan(buffered), timeoutMs);
}

bool DeviceLink::WaitData(int timeoutMs) {
  if (receiver_.IsIdle() && receiver_.Cutter().Buffered() > 0) return true;
  return socket_.WaitReadable(timeoutMs) == platform::WaitResult::Ready;
}

std::size_t DeviceLink::DataSize() {
  const std::size_t buffered = receiver_.IsIdle() ? receiver_.Cutter().Buffered() : 0;
  return buffered + socket_.Available();
}

}  // namespace kw::fama
