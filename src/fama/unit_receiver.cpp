#include "fama/unit_receiver.h"

#include <exception>

#include "platform/library_thread.h"
#include "platform/log.h"

namespace kw::fama {
namespace {

// The receiver whose thread this is (null on every other thread).
thread_local const UnitReceiver* tReceiver = nullptr;

}  // namespace

UnitReceiver::UnitReceiver(platform::TcpSocket& socket, MarkerSet markers)
    : socket_(socket), cutter_(markers) {}

UnitReceiver::~UnitReceiver() {
  Stop();
}

bool UnitReceiver::OnThread() const {
  return tReceiver == this;
}

bool UnitReceiver::Start(UnitHandlers handlers) {
  if (thread_.joinable()) {
    if (OnThread()) return false;
    std::unique_lock lock(mu_);
    if (!exited_ && !stop_) return false;
    lock.unlock();
    thread_.join();  // ended after a loss, or ending after a stop asked from a handler
  }
  if (!socket_.IsOpen()) return false;
  handlers_ = std::move(handlers);
  stop_ = false;
  pauseRequested_ = false;
  wake_.Clear();  // a Stop of the last run left it signalled
  {
    std::lock_guard lock(mu_);
    backlog_.clear();
    backlogQueued_ = false;
    paused_ = false;
    exited_ = false;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

void UnitReceiver::RequestStop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  wake_.Signal();
}

void UnitReceiver::Stop() {
  if (!thread_.joinable()) return;
  RequestStop();
  if (OnThread()) return;
  thread_.join();
  thread_ = std::thread();
}

bool UnitReceiver::Pause(int timeoutMs) {
  if (OnThread()) return true;  // inside a handler: between two units already
  std::unique_lock lock(mu_);
  if (exited_) return true;
  pauseRequested_ = true;
  wake_.Signal();
  if (cv_.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                   [&] { return paused_ || exited_; }))
    return true;
  pauseRequested_ = false;
  cv_.notify_all();
  return false;
}

void UnitReceiver::Resume(std::vector<std::vector<uint8_t>> backlog) {
  const bool own = OnThread();
  {
    std::lock_guard lock(mu_);
    if (!exited_) {
      for (auto& unit : backlog) backlog_.push_back(std::move(unit));
      backlogQueued_ = !backlog_.empty();
    }
    // A holder on the receive thread never paused it; a pause asked by another holder
    // meanwhile stays asked.
    if (!own) pauseRequested_ = false;
  }
  cv_.notify_all();
}

bool UnitReceiver::IsIdle() const {
  std::lock_guard lock(mu_);
  return paused_ || exited_;
}

void UnitReceiver::ReportLost() {
  if (stop_ || !handlers_.onLost) return;
  try {
    handlers_.onLost();
  } catch (...) {
    LogCaught({}, "connection-loss handler");
  }
}

void UnitReceiver::Deliver(std::span<const uint8_t> unit) {
  if (!handlers_.onUnit) return;
  try {
    handlers_.onUnit(unit);
  } catch (...) {
    LogCaught({}, "unit handler");
  }
}

void UnitReceiver::DeliverBacklog() {
  while (!stop_ && !pauseRequested_) {
    std::vector<uint8_t> unit;
    {
      std::lock_guard lock(mu_);
      if (backlog_.empty()) return;
      unit = std::move(backlog_.front());
      backlog_.pop_front();
      backlogQueued_ = !backlog_.empty();
    }
    Deliver(unit);
  }
}

void UnitReceiver::Run() {
  MarkLibraryThread();
  tReceiver = this;
  bool lost = false;
  while (!lost) {
    if (pauseRequested_ && !stop_) {
      std::unique_lock lock(mu_);
      paused_ = true;
      cv_.notify_all();
      cv_.wait(lock, [&] { return !pauseRequested_ || stop_; });
      paused_ = false;
    }
    if (stop_) break;

    DeliverBacklog();
    if (Halt()) continue;
    cutter_.Cut([this](std::span<const uint8_t> unit) { Deliver(unit); },
                [this] { return Halt(); });
    if (Halt()) continue;

    const std::span<uint8_t> space = cutter_.Space();
    if (space.empty()) continue;
    // Sleeps until bytes arrive or Stop or Pause signal the wake event.
    const platform::WaitResult ready = socket_.WaitReadable(-1, &wake_);
    if (ready == platform::WaitResult::Cancelled) {
      wake_.Clear();  // the flags were set before the signal; the loop looks at them next
      continue;
    }
    if (ready != platform::WaitResult::Ready) {
      lost = true;
      break;
    }
    const platform::RecvResult r = socket_.Recv(space);
    if (r.kind == platform::RecvResult::Data)
      cutter_.Commit(r.bytes);
    else if (r.kind != platform::RecvResult::WouldBlock)
      lost = true;
  }
  if (lost) ReportLost();
  tReceiver = nullptr;
  std::lock_guard lock(mu_);
  exited_ = true;
  cv_.notify_all();
}

}  // namespace kw::fama
