/*
 * Implements one connection to a record server. Connect logs in and keeps the session id, which
 * Search, Open, Start and PlayControl put into their requests. Every request goes out through Send
 * under sendMu_, so a PlayControl from another thread never interleaves its bytes with another
 * request. Replies come in through Receive as whole packets. Cancel signals the event the socket
 * shares and shuts the socket down, so a blocked wait returns and is reported as kCancelled rather
 * than as a failure.
 */
#include "remote/rec_client.h"

#include <array>

#include "remote/rec_file_request.h"
#include "remote/rec_login.h"
#include "remote/rec_open_reply.h"
#include "remote/rec_play_ctrl.h"

namespace kw::remote {

const char* RecStatusText(RecStatus s) {
  switch (s) {
    case RecStatus::kOk:
      return "ok";
    case RecStatus::kCannotConnect:
      return "cannot connect to the record server";
    case RecStatus::kBadText:
      return "a user name, password or address is too long";
    case RecStatus::kNotConnected:
      return "not connected";
    case RecStatus::kSendFailed:
      return "the request could not be sent";
    case RecStatus::kNoReply:
      return "no reply from the record server";
    case RecStatus::kRefused:
      return "login refused";
    case RecStatus::kIgnored:
      return "the reply was not a search result";
    case RecStatus::kCancelled:
      return "cancelled";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

const char* SearchEndText(SearchEnd e) {
  switch (e) {
    case SearchEnd::kComplete:
      return "complete";
    case SearchEnd::kTimedOut:
      return "a further reply packet did not arrive in time";
    case SearchEnd::kConnectionLost:
      return "the connection ended before every entry arrived";
    case SearchEnd::kPacketCap:
      return "too many reply packets";
    case SearchEnd::kCancelled:
      return "cancelled";
  }
  return "?";
}

RecClient::RecClient(RecTimeouts timeouts) : timeouts_(timeouts) {}

RecClient::~RecClient() {
  Close();
}

void RecClient::Cancel() {
  // The event is signalled before the shutdown, so a wait woken by the shutdown already sees
  // Signalled and reports kCancelled.
  cancel_.Signal();
  sock_.Shutdown();
}

void RecClient::Close() {
  sock_.Close();
  // Clearing the session makes each request fail with kNotConnected until the next successful
  // Connect.
  session_ = 0;
  sessionValid_ = false;
}

RecStatus RecClient::Send(const fama::CmdPacket& p) {
  if (!sock_.Connected()) return RecStatus::kNotConnected;
  std::lock_guard lock(sendMu_);
  // Only a packet sent whole counts as sent; a partial send is a failure.
  if (sock_.SendAll(p.Bytes(), timeouts_.sendMs) == p.Bytes().size()) return RecStatus::kOk;
  return cancel_.Signalled() ? RecStatus::kCancelled : RecStatus::kSendFailed;
}

RecStatus RecClient::Receive(fama::CmdPacket& p, int ms) {
  // A failed wait is reported as kCancelled only when the cancel event is set; otherwise it is
  // kNoReply.
  if (sock_.WaitReadable(ms) && sock_.RecvExact(p.MutableBytes(), ms)) return RecStatus::kOk;
  return cancel_.Signalled() ? RecStatus::kCancelled : RecStatus::kNoReply;
}

RecStatus RecClient::Connect(const RecServerLogin& server) {
  // Closing first means a failed connect never leaves an earlier session usable.
  Close();
  if (cancel_.Signalled()) return RecStatus::kCancelled;
  const auto login = RecLoginRequest{server.user, server.password, server.devAddress}.Build();
  // The login packet is built before connecting, so text that does not fit fails without touching
  // the network.
  if (!login) return RecStatus::kBadText;
  const auto c = sock_.OpenWait(server.host, server.port, timeouts_.openMs);
  if (c == platform::ConnectResult::Cancelled) return RecStatus::kCancelled;
  if (c != platform::ConnectResult::Connected) return RecStatus::kCannotConnect;
  if (const RecStatus s = Send(*login); s != RecStatus::kOk) return s;
  fama::CmdPacket reply;
  if (const RecStatus s = Receive(reply, timeouts_.replyMs); s != RecStatus::kOk) return s;
  const RecLoginReply r = RecLoginReply::Parse(reply);
  // After a refusal the session stays invalid, so Connected() is false even though the socket is
  // open.
  if (!r.Accepted()) return RecStatus::kRefused;
  session_ = r.session;
  sessionValid_ = true;
  return RecStatus::kOk;
}

RecSearchResult RecClient::Search(const RecSearchRequest& request) {
  RecSearchResult out;
  if (!sessionValid_) {
    out.status = RecStatus::kNotConnected;
    return out;
  }
  // The request is copied so that the caller's request keeps its own session field.
  RecSearchRequest req = request;
  req.session = session_;
  const auto packet = req.Build();
  if (!packet) {
    out.status = RecStatus::kBadText;
    return out;
  }
  if (out.status = Send(*packet); out.status != RecStatus::kOk) return out;
  fama::CmdPacket reply;
  if (out.status = Receive(reply, timeouts_.firstSearchMs); out.status != RecStatus::kOk)
    return out;
  out.packets = 1;
  const auto total = RecSearchReply::FirstTotal(reply);
  // A first reply with no total is taken as not a search reply.
  if (!total) {
    out.status = RecStatus::kIgnored;
    return out;
  }
  out.total = *total;
  out.entries = RecSearchReply::Entries(reply);
  // further counts packets after the first. Example: with a total of 100 and 40 entries in the
  // first packet, reading goes on until at least 100 entries have arrived. With maxSearchPackets
  // 0, any shortfall ends the search as kPacketCap.
  for (int further = 0; static_cast<int64_t>(out.entries.size()) < out.total; ++further) {
    if (further >= timeouts_.maxSearchPackets) {
      out.end = SearchEnd::kPacketCap;
      break;
    }
    if (const RecStatus s = Receive(reply, timeouts_.nextSearchMs); s != RecStatus::kOk) {
      // A packet that did not arrive whole is not used; the wait is over.
      out.end = s == RecStatus::kCancelled ? SearchEnd::kCancelled
                : sock_.Socket().WaitReadable(0) == platform::WaitResult::Ready
                    ? SearchEnd::kConnectionLost
                    : SearchEnd::kTimedOut;
      break;
    }
    ++out.packets;
    for (RecFileEntry& e : RecSearchReply::Entries(reply)) out.entries.push_back(e);
  }
  // A server that sent more than it announced: the list ends at the total.
  if (out.total >= 0 && out.entries.size() > static_cast<std::size_t>(out.total))
    out.entries.resize(static_cast<std::size_t>(out.total));
  return out;
}

std::optional<recfile::RecordHeader> RecClient::Open(const RecFileEntry& entry, RecStatus* why) {
  // why receives the status of the send or the reply wait; the header is parsed only after both
  // succeed.
  RecStatus s = sessionValid_ ? Send(RecFileRequest{rec::kOpen, session_, entry.name}.Build())
                              : RecStatus::kNotConnected;
  fama::CmdPacket reply;
  if (s == RecStatus::kOk) s = Receive(reply, timeouts_.replyMs);
  if (why) *why = s;
  if (s != RecStatus::kOk) return std::nullopt;
  return RecOpenReply::Header(reply);
}

RecStatus RecClient::Start(const RecFileEntry& entry) {
  if (!sessionValid_) return RecStatus::kNotConnected;
  // No reply is awaited; the file's frames are read by the caller through Socket().
  return Send(RecFileRequest{rec::kStart, session_, entry.name}.Build());
}

RecStatus RecClient::PlayControl(int32_t code, int32_t speed, int32_t position) {
  if (!sessionValid_) return RecStatus::kNotConnected;
  // Sent without waiting for a reply; this may run on other threads during a stream read, since
  // Send serialises requests.
  return Send(RecPlayCtrl{session_, code, speed, position}.Build());
}

}  // namespace kw::remote
