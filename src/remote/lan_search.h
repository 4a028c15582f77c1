#pragma once
// LanSearch: the library's LAN device search. It owns two TMyUDP sockets:
//   family A: group 239.255.255.250, local port 1899, requests to port 1900
//   family B: group 224.11.11.11,    local port 10002, requests to port 10001
// Init creates and opens both and stores the callback; SearchDevice clears the
// report-once list, reopens both sockets on the given local address and sends one
// request on each; every reply that parses and whose IP was not reported yet in this
// search reaches the callback. Free closes and frees both sockets.
//
// Threads: the members may be called from any thread. The callback runs on the
// receive thread of the socket that got the reply, with no lock of the search held, so
// it may call Init, SearchDevice and Free; Free (or SearchDevice) from inside it never
// joins the calling thread. One mutex guards the sockets' pointers, the callback and
// the key list; sockets are opened and closed outside it.
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "remote/lan_search_keys.h"
#include "remote/my_udp.h"
#include "remote/search_reply.h"

namespace kw::remote {

class LanSearch {
 public:
  using Callback = std::function<void(const SearchReply&)>;

  static constexpr const char* kGroupA = "239.255.255.250";
  static constexpr uint16_t kLocalPortA = 1899;
  static constexpr uint16_t kRequestPortA = 1900;
  static constexpr const char* kGroupB = "224.11.11.11";
  static constexpr uint16_t kLocalPortB = 10002;
  static constexpr uint16_t kRequestPortB = 10001;
  static constexpr unsigned kTtl = 32;

  // The search of the library.
  static LanSearch& Instance();

  LanSearch() = default;
  ~LanSearch();
  LanSearch(const LanSearch&) = delete;
  LanSearch& operator=(const LanSearch&) = delete;

  // Opens the sockets that do not exist yet and stores the callback with the first.
  // Returns whether the family-A socket is active after being created here; false when
  // it existed before (the first callback stays).
  bool Init(Callback callback);
  // False when not initialised. localIp null or empty: "0.0.0.0".
  bool SearchDevice(const char* localIp);
  // False when not initialised.
  bool Free();

  // The reply handlers: each datagram is parsed and reported once per search.
  void OnReplyA(std::span<const uint8_t> datagram);
  void OnReplyB(std::span<const uint8_t> datagram);

 private:
  void Report(const SearchReply& reply);

  std::mutex mu_;
  std::shared_ptr<TMyUDP> a_;
  std::shared_ptr<TMyUDP> b_;
  Callback callback_;
  SearchKeyList keys_;
};

}  // namespace kw::remote
