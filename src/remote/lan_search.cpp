/*
 * Runs a process-wide LAN device search over two multicast UDP sockets, one for each reply format.
 * Init creates each socket once and stores the callback. SearchDevice clears keys_ and sends one
 * request on each socket. Every reply is parsed by the parser for its format and passed to Report,
 * which forwards it only when keys_.TakeFirst accepts the reply's IPv4 key. Free detaches the
 * callback and the sockets.
 */
#include "remote/lan_search.h"

#include <string>
#include <utility>

#include "platform/udp_socket.h"
#include "remote/search_reply_a.h"
#include "remote/search_reply_b.h"

namespace kw::remote {

namespace {

std::shared_ptr<TMyUDP> MakeSocket(const char* group, uint16_t port,
                                   TMyUDP::TOnRecvDataEvent handler) {
  auto s = std::make_shared<TMyUDP>();
  s->SetMultiCastIP(group);
  s->SetPort(port);
  s->SetTTL(LanSearch::kTtl);
  s->SetOnRecvData(std::move(handler));
  return s;
}

// Reopens the socket on localIp and sends one request; the socket's own errors are not
// reported (the search installs no error handler).
void Fire(TMyUDP& s, const std::string& localIp, std::span<const uint8_t> request, uint16_t port,
          const char* group) {
  // The socket is closed and reopened so that a changed localIp takes effect; if the reopen fails,
  // nothing is sent.
  if (s.Active()) s.SetActive(false);
  s.SetLocalIP(localIp);
  s.SetActive(true);
  if (s.Active()) s.Send(request, port, group);
}

}  // namespace

LanSearch& LanSearch::Instance() {
  static LanSearch search;
  return search;
}

LanSearch::~LanSearch() {
  Free();
}

bool LanSearch::Init(Callback callback) {
  std::lock_guard lock(mu_);
  bool activeA = false;
  if (!a_) {
    a_ = MakeSocket(
        kGroupA, kLocalPortA,
        [this](std::span<const uint8_t> d, const std::string&, uint16_t) { OnReplyA(d); });
    a_->SetActive(true);
    callback_ = callback;
    activeA = a_->Active();
  }
  if (!b_) {
    b_ = MakeSocket(
        kGroupB, kLocalPortB,
        [this](std::span<const uint8_t> d, const std::string&, uint16_t) { OnReplyB(d); });
    b_->SetActive(true);
    callback_ = std::move(callback);
  }
  return activeA;
}

bool LanSearch::SearchDevice(const char* localIp) {
  // These copies of the shared pointers keep both sockets alive through the sends, even if Free
  // runs meanwhile; the sends themselves happen outside mu_.
  std::shared_ptr<TMyUDP> a, b;
  {
    std::lock_guard lock(mu_);
    if (!a_) return false;
    keys_.Clear();
    a = a_;
    b = b_;
  }
  // A null or empty localIp binds to any local address.
  const std::string local = localIp && *localIp ? localIp : "0.0.0.0";
  const auto requestA = BuildSearchRequestA();
  Fire(*a, local, requestA.Slice(0, SRA::kSize), kRequestPortA, kGroupA);
  if (b) {
    const auto requestB = BuildSearchRequestB();
    Fire(*b, local, requestB, kRequestPortB, kGroupB);
  }
  return true;
}

bool LanSearch::Free() {
  std::shared_ptr<TMyUDP> a, b;
  {
    std::lock_guard lock(mu_);
    if (!a_) return false;
    callback_ = nullptr;
    a = std::move(a_);
    b = std::move(b_);
  }
  // Outside the lock: a receive thread may be waiting for it to report a reply.
  for (auto* s : {a.get(), b.get()}) {
    if (!s) continue;
    s->SetOnRecvData(nullptr);
    s->SetActive(false);
  }
  return true;
}

void LanSearch::OnReplyA(std::span<const uint8_t> datagram) {
  if (const auto r = ParseSearchReplyA(datagram)) Report(*r);
}

void LanSearch::OnReplyB(std::span<const uint8_t> datagram) {
  if (const auto r = ParseSearchReplyB(datagram)) Report(*r);
}

void LanSearch::Report(const SearchReply& reply) {
  Callback cb;
  {
    std::lock_guard lock(mu_);
    if (!callback_) return;
    // keys_ is cleared by each SearchDevice call, so this filter applies within a single search.
    if (!keys_.TakeFirst(platform::ParseIPv4Key(reply.ip))) return;
    cb = callback_;
  }
  // The callback is copied under the lock and called outside it, so a callback that calls
  // SearchDevice or Free does not wait on mu_ held by this same thread.
  cb(reply);
}

}  // namespace kw::remote
