/*
 * Implements TMyUDP with three kinds of state: the properties under mu_, a Receiver holding the
 * open socket with its stop event and buffer, and a Handlers block with the two callbacks.
 * Receiver and Handlers are held by shared_ptr in both the component and each receive thread, so a
 * thread can run on after deactivation or destruction until it sees its stop event. Handlers are
 * copied out under their own mutex and called with only recvMu held.
 */
#include "remote/my_udp.h"

#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/library_thread.h"
#include "platform/teardown_thread.h"
#include "platform/udp_socket.h"
#include "platform/wake_event.h"

namespace kw::remote {

// The handlers, shared by the component and its receive threads (a thread may outlive
// the component when it was destroyed from inside its own handler).
struct TMyUDP::Handlers {
  std::mutex mu;  // the two handlers
  TOnErrorEvent onError;
  TOnRecvDataEvent onRecvData;
  // A thread from an earlier activation that is still finishing never runs a handler at the same
  // time as the thread of a newer one.
  std::mutex recvMu;  // serialises the receive handling of every thread
};

// One open socket and what its receive thread needs; shared by the component (for
// sending and options) and the thread. The socket closes with the last owner.
struct TMyUDP::Receiver {
  platform::UdpSocket socket;
  platform::WakeEvent stop;
  // Each receiver reuses one buffer for every datagram; the span given to OnRecvData points into
  // it, so it is valid only during the call.
  std::array<uint8_t, kRecvBufferSize> buf{};
};

namespace {

constexpr int kReceiveWaitMs = 1000;  // the thread also wakes at once on its stop event

template <typename Handler, typename... Args>
void CallHandler(std::mutex& mu, const Handler& source, Args&&... args) {
  // Because the handler is called outside the lock, it may itself call SetOnError or SetOnRecvData
  // without deadlocking on mu.
  Handler handler;
  {
    std::lock_guard lock(mu);
    handler = source;
  }
  if (!handler) return;
  try {
    handler(std::forward<Args>(args)...);
  } catch (...) {
    // An application fault inside a handler never ends the receive thread.
  }
}

}  // namespace

TMyUDP::TMyUDP() : handlers_(std::make_shared<Handlers>()) {}

TMyUDP::~TMyUDP() {
  SetActive(false);
}

bool TMyUDP::Active() const {
  std::lock_guard lock(mu_);
  return active_;
}

bool TMyUDP::HasSocket() const {
  std::lock_guard lock(mu_);
  return receiver_ != nullptr;
}

void TMyUDP::SetActive(bool active) {
  if (active) {
    std::vector<int> errors;
    {
      std::lock_guard lock(mu_);
      // A second activation does nothing, also when the earlier one left no socket.
      if (active_) return;
      active_ = true;
      auto r = std::make_shared<Receiver>();
      if (const int e = r->socket.Open(); e != 0) {
        errors.push_back(e);
      } else {
        // A failed reuse-address step is reported, but the bind is still tried.
        if (const int e2 = r->socket.SetReuseAddress(true); e2 != 0) errors.push_back(e2);
        if (const int e3 = r->socket.Bind(localIP_, port_); e3 != 0) {
          errors.push_back(e3);
          // receiver_ stays null, so Send returns 0 and HasSocket is false.
          r->socket.Close();
        } else {
          if (!multiCastIP_.empty()) {
            // Failures of join, TTL and loop are reported, but the socket and the thread still
            // start.
            if (const int e4 = r->socket.JoinGroup(multiCastIP_); e4 != 0) errors.push_back(e4);
          }
          if (const int e5 = r->socket.SetMulticastTtl(ttl_); e5 != 0) errors.push_back(e5);
          if (const int e6 = r->socket.SetMulticastLoop(loop_); e6 != 0) errors.push_back(e6);
          receiver_ = r;
          // The thread captures r and the handlers, not this, so it never touches the component,
          // which may already be destroyed.
          thread_ = std::thread([r, h = handlers_] {
            MarkLibraryThread();
            for (;;) {
              // Receive returns Cancelled once stop is signalled, and TimedOut every
              // kReceiveWaitMs.
              const auto got = r->socket.Receive(r->buf, kReceiveWaitMs, &r->stop);
              if (got.kind == platform::UdpReceived::Cancelled) break;
              if (got.kind == platform::UdpReceived::TimedOut) continue;
              std::lock_guard recvLock(h->recvMu);
              // Checked again under recvMu, so a datagram that waited for the lock is dropped once
              // this receiver was deactivated.
              if (r->stop.Signalled()) break;
              if (got.kind == platform::UdpReceived::Error) {
                CallHandler(h->mu, h->onError, got.error);
                continue;
              }
              CallHandler(h->mu, h->onRecvData, std::span<const uint8_t>(r->buf.data(), got.bytes),
                          got.fromIp, got.fromPort);
            }
          });
        }
      }
    }
    // Errors are reported after mu_ is released, so an OnError handler may call the component's
    // members.
    ReportErrors(errors.data(), static_cast<int>(errors.size()));
    return;
  }

  std::shared_ptr<Receiver> r;
  std::thread t;
  {
    std::lock_guard lock(mu_);
    if (!active_) return;
    active_ = false;
    // receiver_ and thread_ are moved out under mu_, and the stop and join happen outside it,
    // because handlers may call members that take mu_.
    r = std::move(receiver_);
    t = std::move(thread_);
  }
  // The stop event ends the Receive wait at once instead of after up to kReceiveWaitMs.
  if (r) r->stop.Signal();
  // A failed bind started no thread.
  if (!t.joinable()) return;
  if (t.get_id() == std::this_thread::get_id()) {
    // Called from this component's own handler: the thread ends once the handler
    // returns; it cannot join itself.
    auto owned = std::make_shared<std::thread>(std::move(t));
    // The thread is joined on the teardown thread; the shared_ptr lets the lambda that owns it be
    // copied.
    TearDownLater([owned] { owned->join(); });
    return;
  }
  t.join();
}

std::string TMyUDP::MultiCastIP() const {
  std::lock_guard lock(mu_);
  return multiCastIP_;
}

void TMyUDP::SetMultiCastIP(const std::string& group) {
  std::lock_guard lock(mu_);
  multiCastIP_ = group;
}

std::string TMyUDP::LocalIP() const {
  std::lock_guard lock(mu_);
  return localIP_;
}

void TMyUDP::SetLocalIP(const std::string& ip) {
  std::lock_guard lock(mu_);
  localIP_ = ip;
}

uint16_t TMyUDP::Port() const {
  std::lock_guard lock(mu_);
  return port_;
}

void TMyUDP::SetPort(uint16_t port) {
  std::lock_guard lock(mu_);
  port_ = port;
}

bool TMyUDP::Loop() const {
  std::lock_guard lock(mu_);
  return loop_;
}

void TMyUDP::SetLoop(bool loop) {
  int error = 0;
  {
    std::lock_guard lock(mu_);
    loop_ = loop;
    // With an open socket the value applies at once; without one it is stored for the next
    // activation.
    if (receiver_) error = receiver_->socket.SetMulticastLoop(loop);
  }
  ReportErrors(&error, error != 0 ? 1 : 0);
}

unsigned TMyUDP::TTL() const {
  std::lock_guard lock(mu_);
  return ttl_;
}

void TMyUDP::SetTTL(unsigned ttl) {
  // Any other value returns before storing anything, e.g. 16 leaves the TTL as it was and reports
  // nothing.
  if (ttl != 0 && ttl != 1 && ttl != 32 && ttl != 64 && ttl != 255) return;
  int error = 0;
  {
    std::lock_guard lock(mu_);
    ttl_ = ttl;
    if (receiver_) error = receiver_->socket.SetMulticastTtl(ttl);
  }
  ReportErrors(&error, error != 0 ? 1 : 0);
}

void TMyUDP::SetOnError(TOnErrorEvent handler) {
  std::lock_guard lock(handlers_->mu);
  handlers_->onError = std::move(handler);
}

void TMyUDP::SetOnRecvData(TOnRecvDataEvent handler) {
  std::lock_guard lock(handlers_->mu);
  handlers_->onRecvData = std::move(handler);
}

long TMyUDP::Send(std::span<const uint8_t> data, uint16_t port, const std::string& host) {
  std::shared_ptr<Receiver> r;
  {
    std::lock_guard lock(mu_);
    // The copy keeps the socket alive for this send even if the component is deactivated
    // meanwhile, and the send itself runs unlocked.
    r = receiver_;
  }
  if (!r) return 0;
  int error = 0;
  const long sent = r->socket.SendTo(data, host, port, error);
  // Only a negative result is reported; a count of 0 or more is returned as it is.
  if (sent < 0) ReportErrors(&error, 1);
  return sent;
}

void TMyUDP::ReportErrors(const int* codes, int count) const {
  // OnError runs once for each code, in order.
  for (int i = 0; i < count; ++i) CallHandler(handlers_->mu, handlers_->onError, codes[i]);
}

}  // namespace kw::remote
