#pragma once
// RecClient: one connection to a record server and its requests: login, search with
// paging, open, start and play control. Every wait ends: each step has its time-out,
// a lost connection ends it at once, and Cancel (from any thread) ends every wait of
// the connection at once.
//
// A search reads the first reply packet within the first-reply wait, then further
// packets until the announced total has arrived. A packet that does not arrive within
// the next-packet wait, a lost connection, or the cap on further packets ends the
// search with what arrived, marked incomplete (the entries read are kept).
//
// A cancelled client stays cancelled (each request fails at once) until Uncancel, so a
// cancel that comes just before a connect is never lost.
//
// Threads: Connect, Search, Open, Start and the stream reads (Socket) run on one thread
// at a time; PlayControl may run on other threads meanwhile (sends are serialised);
// Cancel, Connected and Session on any thread. Close only while no other thread uses the
// connection. Ownership: owns its socket and its cancel event.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "famb/tcskt.h"
#include "platform/wake_event.h"
#include "recfile/record_header.h"
#include "remote/rec_file_entry.h"
#include "remote/rec_search.h"

namespace kw::remote {

struct RecServerLogin {
  std::string host;
  uint16_t port = 0;
  std::string user;
  std::string password;
  std::string devAddress;  // the device whose records are asked for
};

struct RecTimeouts {
  int openMs = 3000;            // the connect
  int sendMs = 5000;            // each request
  int replyMs = 5000;           // the login and open replies
  int firstSearchMs = 10000;    // the first packet of a search reply
  int nextSearchMs = 5000;      // each further packet
  int maxSearchPackets = 4096;  // further packets of one search at most
};

enum class RecStatus {
  kOk,
  kCannotConnect,  // the connect failed or timed out
  kBadText,        // a user name, password or address does not fit its field
  kNotConnected,   // no connection or no session
  kSendFailed,     // the request did not go out whole
  kNoReply,        // the reply did not come within its wait, or the connection ended
  kRefused,        // the login was refused
  kIgnored,        // a search reply with another command or status
  kCancelled,      // Cancel ended the wait
};
const char* RecStatusText(RecStatus s);

// How a search that got its first reply ended.
enum class SearchEnd {
  kComplete,        // every announced entry arrived
  kTimedOut,        // a further packet did not come within its wait
  kConnectionLost,  // the connection ended before the total arrived
  kPacketCap,       // more further packets than RecTimeouts::maxSearchPackets
  kCancelled,
};
const char* SearchEndText(SearchEnd e);

struct RecSearchResult {
  RecStatus status = RecStatus::kOk;  // kOk: a first reply came
  SearchEnd end = SearchEnd::kComplete;
  int32_t total = 0;  // as the server announced it
  std::vector<RecFileEntry> entries;
  int packets = 0;  // reply packets read
  bool Complete() const { return status == RecStatus::kOk && end == SearchEnd::kComplete; }
};

class RecClient {
 public:
  explicit RecClient(RecTimeouts timeouts = {});
  ~RecClient();
  RecClient(const RecClient&) = delete;
  RecClient& operator=(const RecClient&) = delete;

  // Closes an earlier connection, connects and logs in; the session is kept.
  RecStatus Connect(const RecServerLogin& server);
  RecSearchResult Search(const RecSearchRequest& request);
  // Opens a file: its record header.
  std::optional<recfile::RecordHeader> Open(const RecFileEntry& entry, RecStatus* why = nullptr);
  // Asks the server to start sending the file's frames on this connection.
  RecStatus Start(const RecFileEntry& entry);
  RecStatus PlayControl(int32_t code, int32_t speed, int32_t position);

  // Ends every wait of this connection at once, and every later one until Uncancel.
  void Cancel();
  void Uncancel() { cancel_.Clear(); }
  void Close();
  bool Connected() const { return sock_.Connected() && sessionValid_; }
  bool HasSession() const { return sessionValid_; }
  uint32_t Session() const { return session_; }
  // The connection, for the thread that reads the started file's stream.
  famb::TCSkt& Socket() { return sock_; }
  const RecTimeouts& Timeouts() const { return timeouts_; }

 private:
  RecStatus Send(const fama::CmdPacket& p);
  // Waits up to ms for a whole 1460-byte packet.
  RecStatus Receive(fama::CmdPacket& p, int ms);

  const RecTimeouts timeouts_;
  platform::WakeEvent cancel_;
  famb::TCSkt sock_{&cancel_};
  std::mutex sendMu_;  // one request on the wire at a time
  std::atomic<uint32_t> session_{0};
  std::atomic<bool> sessionValid_{false};
};

}  // namespace kw::remote
