#include "fama/device_link.h"

namespace kw::fama {

DeviceLink::DeviceLink(MarkerSet markers) : receiver_(socket_, markers) {}

DeviceLink::~DeviceLink() {
  Close();
}

bool DeviceLink::Aborted() const {
  const platform::WakeEvent* abort = abort_;
  return abort && abort->Signalled();
}

platform::ConnectResult DeviceLink::Open(const std::string& host, uint16_t port, int timeoutMs) {
  // Its own receive thread cannot be joined from here, nor its socket replaced.
  if (receiver_.OnThread()) return platform::ConnectResult::Failed;
  Close();
  if (Aborted()) return platform::ConnectResult::Cancelled;
  const auto address = platform::ResolveIPv4(host);
  if (!address) return platform::ConnectResult::BadAddress;
  std::scoped_lock lock(sendMu_, exchangeMu_);
  receiver_.Cutter().Reset();
  // The socket sends each piece of a packet at once (no Nagle delay).
  return socket_.Connect(*address, port, timeoutMs, abort_);
}

void DeviceLink::Close() {
  // The receive thread learns it is being stopped before the shutdown makes its read
  // fail, so a close is never reported as a lost connection.
  receiver_.RequestStop();
  socket_.Shutdown();  // wakes the receive thread and any blocked sender or reader
  receiver_.Stop();
  if (receiver_.OnThread()) {
    closing_ = true;  // the join and the close wait for a call from another thread
    return;
  }
  std::scoped_lock lock(sendMu_, exchangeMu_);
  socket_.Close();
  closing_ = false;
}

void DeviceLink::SetMarkers(MarkerSet markers) {
  if (receiver_.IsIdle()) receiver_.Cutter().SetMarkers(markers);
}

bool DeviceLink::StartReceive(UnitHandlers handlers) {
  if (closing_) return false;
  std::lock_guard lock(exchangeMu_);
  return receiver_.Start(std::move(handlers));
}

bool DeviceLink::Send(std::span<const uint8_t> bytes, int timeoutMs) {
  std::lock_guard lock(sendMu_);
  return socket_.SendAll(bytes, timeoutMs, kSendPieceSize, abort_);
}

DeviceLink::Hold::Hold(DeviceLink& link, int timeoutMs)
    : link_(link), nested_(link.receiver_.OnThread()) {
  if (!nested_) lock_ = std::unique_lock(link.exchangeMu_);
  held_ = !link.Aborted() && link.receiver_.Pause(timeoutMs);
}

DeviceLink::Hold::~Hold() {
  link_.receiver_.Resume(std::move(backlog_));
}

void DeviceLink::Hold::PassOn(std::span<const uint8_t> unit) {
  // Kept even when no thread runs: Resume drops the backlog then.
  if (held_) backlog_.emplace_back(unit.begin(), unit.end());
}

DeviceLink::Hold DeviceLink::HoldReceiver(int timeoutMs) {
  return Hold(*this, timeoutMs);
}

bool DeviceLink::ReadExact(std::span<uint8_t> dst, int timeoutMs) {
  if (dst.empty() || !OwnsStream() || Aborted()) return false;
  const std::size_t buffered = receiver_.Cutter().Take(dst);
  if (buffered == dst.size()) return true;
  return socket_.ReadExact(dst.subspan(buffered), timeoutMs, abort_);
}

bool DeviceLink::WaitData(int timeoutMs) {
  if (OwnsStream() && receiver_.Cutter().Buffered() > 0) return true;
  return socket_.WaitReadable(timeoutMs, abort_) == platform::WaitResult::Ready;
}

std::size_t DeviceLink::DataSize() {
  const std::size_t buffered = OwnsStream() ? receiver_.Cutter().Buffered() : 0;
  return buffered + socket_.Available();
}

}  // namespace kw::fama
