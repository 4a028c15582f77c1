#include "fama/unit_receiver.h"

#include "platform/library_thread.h"

#include <cstdio>
#include <exception>

namespace kw::fama {

UnitReceiver::UnitReceiver(platform::TcpSocket& socket, MarkerSet markers)
    : socket_(socket), cutter_(markers) {}

UnitReceiver::~UnitReceiver() {
  Stop();
}

bool UnitReceiver::Start(UnitHandlers handlers) {
  if (thread_.joinable()) {
    std::unique_lock lock(mu_);
    if (!exited_ || thread_.get_id() == std::this_thread::get_id()) return false;
    lock.unlock();
    thread_.join();  // ended after a loss; a new run may start
  }
  if (!socket_.IsOpen()) return false;
  handlers_ = std::move(handlers);
  stop_ = false;
  pauseRequested_ = false;
  {
    std::lock_guard lock(mu_);
    paused_ = false;
    exited_ = false;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

void UnitReceiver::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.get_id() == std::this_thread::get_id()) return;
  thread_.join();
  thread_ = std::thread();
}

bool UnitReceiver::Pause(int timeoutMs) {
  std::unique_lock lock(mu_);
  if (exited_) return true;
  pauseRequested_ = true;
  if (cv_.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                   [&] { return paused_ || exited_; }))
    return true;
  pauseRequested_ = false;
  cv_.notify_all();
  return false;
}

void UnitReceiver::Resume() {
  {
    std::lock_guard lock(mu_);
    pauseRequested_ = false;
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
    std::fprintf(stderr, "kwsdk: connection-loss handler failed\n");
  }
}

void UnitReceiver::Run() {
  MarkLibraryThread();
  const auto halt = [this] { return stop_.load() || pauseRequested_.load(); };
  const auto deliver = [this](std::span<const uint8_t> unit) {
    if (!handlers_.onUnit) return;
    try {
      handlers_.onUnit(unit);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kwsdk: unit handler failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "kwsdk: unit handler failed\n");
    }
  };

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

    cutter_.Cut(deliver, halt);
    if (halt()) continue;

    const std::span<uint8_t> space = cutter_.Space();
    if (space.empty()) continue;
    const platform::WaitResult ready = socket_.WaitReadable(kPollMs);
    if (ready == platform::WaitResult::TimedOut) continue;
    if (ready == platform::WaitResult::Error) {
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
  std::lock_guard lock(mu_);
  exited_ = true;
  cv_.notify_all();
}

}  // namespace kw::fama
