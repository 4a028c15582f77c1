/*
 * Runs one client connection on its own thread. Run polls the socket, ReadAvailable appends bytes
 * to in_, and HandleUnits cuts whole command packets and upload blocks from in_ and hands them to
 * the CommandHandler, whose replies go out through Send. After each read, the loop sends queued
 * alarms, then heartbeats and keep-alives, then any stream items that are due, so every write
 * happens on this one thread. A connection whose first unit carries the talk marker is handled by
 * HandleTalk from then on. Fault switches are read from DeviceState on each pass. Any step that
 * returns false ends the loop and shuts the socket.
 */
#include "sim_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <type_traits>

#include "fama/command_codes.h"
#include "fama/framing.h"
#include "fama/markers.h"
#include "packet_fields.h"
#include "remote/talk_packet.h"
#include "sim_talk.h"
#include "stream/frame_head.h"

namespace kw::sim {
namespace {

using fama::UnitHeadLayout;
using stream::FrameHeadLayout;

// One recv takes at most this many bytes. The buffer is on the connection thread's stack, so
// raising this value grows every connection thread's stack use.
constexpr std::size_t kReadChunk = 65536;
// Idle connections wake every 20 ms to check deadlines and faults. Playing connections wake every
// 5 ms, so frames leave close to their time stamps.
constexpr int kIdlePollMs = 20;
constexpr int kStreamPollMs = 5;
// Set as SO_SNDTIMEO, this makes a blocking send give up after 3 s. A client that stops reading
// therefore makes Send fail instead of holding the thread.
constexpr int kSendTimeoutMs = 3000;
constexpr uint32_t kUnknownMarker = 0x5A5A5A5Au;
// A late stream catches up by sending at once, unless it is this far behind; then it
// goes on from now (the time stamps keep their spacing).
constexpr auto kMaxLag = std::chrono::seconds(1);

// A frame as the device sends it (the last key-frame position is 0 on the wire).
std::vector<uint8_t> FrameUnit(uint32_t marker, uint64_t timeUs, uint8_t channel, bool key,
                               std::span<const uint8_t> payload) {
  stream::TFrameHead head;
  head.Flag = marker;
  head.Time = timeUs;
  head.Channel = channel;
  head.IsIFrame = key ? 1 : 0;
  return stream::BuildFrameUnit(head, payload);
}

}  // namespace

SimConnection::SimConnection(int fd, DeviceState& state, CommandHandler& handler,
                             ConnectionSettings settings)
    : fd_(fd), state_(state), handler_(handler), settings_(std::move(settings)) {
  // 3000 ms splits into 3 seconds and (3000 % 1000) * 1000 = 0 microseconds.
  timeval tv{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
  setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// RequestClose comes before the join, so that its shutdown wakes a thread blocked in poll or send.
// The descriptor is closed only after the thread has ended, so the thread never uses a closed
// descriptor.
SimConnection::~SimConnection() {
  RequestClose();
  if (thread_.joinable()) thread_.join();
  ::close(fd_);
}

void SimConnection::Start() {
  // The thread captures this, and the destructor joins it, so the object outlives its thread.
  thread_ = std::thread([this] { Run(); });
}

void SimConnection::RequestClose() {
  closeRequested_ = true;
  ::shutdown(fd_, SHUT_RDWR);  // wakes the thread out of poll and send
}

// Other threads call this, for example SimDevice::Route. The unit waits here until the connection
// thread's SendQueued swaps the queue out.
void SimConnection::Queue(std::vector<uint8_t> unit) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::move(unit));
}

void SimConnection::Run() {
  // All three deadlines count from the start of the thread. SendPeriodic runs only after login, so
  // a heartbeat whose time passed before login goes out on the first pass after it.
  const auto now = Clock::now();
  loginDeadline_ = now + std::chrono::milliseconds(settings_.loginTimeoutMs);
  nextHeartbeat_ = now + std::chrono::milliseconds(settings_.heartbeatMs);
  nextKeepAlive_ = now + std::chrono::milliseconds(settings_.keepAliveMs);
  while (!closeRequested_) {
    // While an upload stall lasts, POLLIN is left out. Poll then only sleeps, and the client's
    // bytes wait in the kernel.
    const bool reading = Clock::now() >= readPausedUntil_;
    pollfd p{fd_, static_cast<short>(reading ? POLLIN : 0), 0};
    // A poll error other than EINTR ends the connection. A time-out (r == 0) still goes on to the
    // sending steps.
    int r = ::poll(&p, 1, PollTimeoutMs(Clock::now()));
    if (r < 0 && errno != EINTR) break;
    // POLLHUP and POLLERR also lead to a read, where recv reports the close or the error.
    if (r > 0 && reading && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
      if (!ReadAvailable() || !HandleUnits()) break;
    }
    if (closeRequested_) break;
    if (LoginOverdue(Clock::now())) {
      state_.Observe([](SimObservations& o) { ++o.loginTimeouts; });
      break;
    }
    // A stalled device still reads, and HandleUnits drops the units, but nothing is sent: no
    // alarms, keep-alives or frames.
    if (state_.Faults().stall) continue;
    const auto t = Clock::now();
    if (!SendQueued() || !SendPeriodic(t) || !SendStreams(t)) break;
  }
  // The flags are cleared before finished_ is set. AcceptLoop reaps the connection only after the
  // talk receiver has been told it closed.
  loggedIn_ = false;
  ::shutdown(fd_, SHUT_RDWR);
  if (talk_) settings_.talk->ConnectionClosed();
  finished_ = true;
}

// A stalled device answers nothing, so it does not hang up on a silent client either.
bool SimConnection::LoginOverdue(Clock::time_point now) const {
  // Talk connections never log in, so they are exempt from the login deadline.
  return settings_.loginTimeoutMs > 0 && !ctx_.loggedIn && !talk_ && now >= loginDeadline_ &&
         !state_.Faults().stall;
}

int SimConnection::PollTimeoutMs(Clock::time_point) const {
  // A value of 0 makes poll return at once, so an unpaced stream loops and sends as fast as the
  // socket takes data.
  if (stream_ && settings_.unpaced) return 0;
  return stream_ ? kStreamPollMs : kIdlePollMs;
}

bool SimConnection::ReadAvailable() {
  uint8_t buf[kReadChunk];
  // With MSG_DONTWAIT, a wake-up with nothing to read (EAGAIN) counts as no bytes rather than an
  // error. A result of 0 is the client's orderly close.
  ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  in_.insert(in_.end(), buf, buf + n);
  return true;
}

bool SimConnection::HandleTalk() {
  std::size_t at = 0;
  bool keep = true;
  // A whole unit header must be present before TalkPacketSize can read the length. A partial
  // packet stays in in_ until the next read.
  while (in_.size() - at >= UnitHeadLayout::kSize) {
    std::span<const uint8_t> rest(in_.data() + at, in_.size() - at);
    const std::optional<std::size_t> size = remote::TalkPacketSize(rest);
    if (!size) {
      // Not a talk packet, or one longer than a packet can be: the stream is lost.
      state_.Observe([](SimObservations& o) { ++o.badTalkPackets; });
      keep = false;
      break;
    }
    if (rest.size() < *size) break;
    // The false marks a packet that came on TCP rather than as a datagram.
    settings_.talk->Accept(rest.first(*size), false);
    at += *size;
  }
  in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(at));
  return keep;
}

bool SimConnection::HandleUnits() {
  // This is decided once, from the first complete header. A talk marker there makes this a talk
  // connection for good. After any other first unit, later talk packets fail the framing check
  // below as bad units.
  if (firstUnit_ && settings_.talk && in_.size() >= UnitHeadLayout::kSize &&
      stream::LoadU32(in_, UnitHeadLayout::kMarker) == remote::kMarkerTalk) {
    talk_ = true;
    settings_.talk->ConnectionOpened();
  }
  // firstUnit_ is cleared only once a header's worth of bytes has arrived, so a short first read
  // does not settle the kind of connection.
  if (in_.size() >= UnitHeadLayout::kSize) firstUnit_ = false;
  if (talk_) return HandleTalk();
  std::size_t at = 0;
  bool keep = true;
  while (keep && in_.size() - at >= UnitHeadLayout::kSize) {
    std::span<const uint8_t> rest(in_.data() + at, in_.size() - at);
    const fama::UnitHead head = *fama::ReadUnitHead(rest);
    const uint32_t len = head.length;
    // Only fixed-length command packets and upload blocks of 1 to kMaxUploadBlock bytes are
    // framed. A bad header is rejected before its body is awaited, so an announced length above
    // that limit never makes in_ wait and grow.
    const bool command = head.marker == fama::kMarkerCmd && len == fama::CmdPacketLayout::kLength;
    const bool block = head.marker == fama::kMarkerUpload && len >= 1 && len <= kMaxUploadBlock;
    if (!command && !block) {
      // A client unit the device cannot frame: nothing after it can be trusted.
      state_.Observe([](SimObservations& o) { ++o.badUnits; });
      return false;
    }
    // The unit is not complete yet. It stays in in_, because at has not moved past it.
    if (rest.size() < head.UnitSize()) break;
    at += head.UnitSize();
    // A stalled device consumes the unit and drops it unanswered.
    if (state_.Faults().stall) continue;
    if (block) {
      // This is true only for a block of an open upload before any stall. uploadStalled_ is never
      // reset, so uploadStallMs pauses reading at most once per connection.
      const bool first = ctx_.upload && !uploadStalled_;
      handler_.OnUploadBlock(rest.subspan(UnitHeadLayout::kSize, len), ctx_);
      const int stallMs = state_.Faults().uploadStallMs;
      if (first && stallMs > 0) {
        uploadStalled_ = true;
        readPausedUntil_ = Clock::now() + std::chrono::milliseconds(stallMs);
      }
      continue;
    }
    fama::CmdPacket req;
    fama::CmdPacket::FromBytes(rest.first(fama::CmdPacketLayout::kSize), req);
    CommandResult result = handler_.OnCommand(req, ctx_);
    // The context is copied into the atomics that SimDevice reads from other threads
    // (ConnectionTable and Route).
    loggedIn_ = ctx_.loggedIn;
    kind_ = ctx_.kind;
    // With alarmsBeforeReply set, queued alarms go out only here, just ahead of a non-empty reply.
    // The regular call in Run then does nothing.
    if (!result.reply.empty() && state_.Faults().alarmsBeforeReply && !SendQueued(true))
      keep = false;
    if (!result.reply.empty() && !Send(result.reply)) keep = false;
    // A reply that asks for a close is still sent first.
    if (result.close) keep = false;
    // Streams start after the reply has been sent, so the client gets the answer to play before
    // the first frame.
    if (result.play) StartStreams(*result.play);
  }
  in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(at));
  return keep;
}

bool SimConnection::Send(std::span<const uint8_t> unit) {
  std::size_t end = unit.size();
  // The reset fault affects only video units longer than a frame header. For a 1000-byte unit,
  // only bytes 0 to 499 are sent before the connection ends.
  const bool reset = resetInFrame_ && unit.size() > FrameHeadLayout::kSize &&
                     stream::LoadU32(unit, 0) == stream::kMarkerVideo;
  if (reset) end = unit.size() / 2;
  std::size_t sent = 0;
  while (sent < end) {
    if (closeRequested_) return false;
    ssize_t n = ::send(fd_, unit.data() + sent, end - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // error, or the send time-out passed
    sent += static_cast<std::size_t>(n);
  }
  if (reset) {
    // Half a frame is out; closing with a zero linger time resets the connection.
    resetInFrame_ = false;
    const linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    return false;
  }
  ++unitsSent_;
  const int dropAfter = state_.Faults().dropAfterUnits;
  // Every completed unit counts: replies, periodic units, alarms and frames. With dropAfterUnits =
  // 3, the third send makes unitsSent_ 3, which is not below 3, so the connection closes.
  return dropAfter <= 0 || unitsSent_ < dropAfter;
}

bool SimConnection::SendQueued(bool beforeReply) {
  // Alarms wait until login. A call whose beforeReply differs from the switch leaves the queue
  // untouched, so each alarm goes out from exactly one place.
  if (!ctx_.loggedIn || state_.Faults().alarmsBeforeReply != beforeReply) return true;
  std::deque<std::vector<uint8_t>> units;
  {
    std::lock_guard lock(mu_);
    // The queue is swapped under the lock, so sending happens without holding mu_ and Route can
    // keep queuing in the meantime.
    units.swap(queue_);
  }
  for (const auto& u : units) {
    if (!Send(u)) return false;
    state_.Observe([](SimObservations& o) { ++o.alarms; });
  }
  return true;
}

bool SimConnection::SendPeriodic(Clock::time_point now) {
  if (!ctx_.loggedIn || state_.Faults().stopKeepAlive) return true;
  // Heartbeats go only to stream connections (kind 1).
  if (ctx_.kind == 1 && settings_.heartbeatMs > 0 && now >= nextHeartbeat_) {
    // The next deadline counts from now, not from the old deadline, so a late pass moves the
    // schedule forward rather than sending a burst.
    nextHeartbeat_ = now + std::chrono::milliseconds(settings_.heartbeatMs);
    if (!Send(fama::BuildUnit(fama::kMarkerHeartbeat, {}))) return false;
    state_.Observe([](SimObservations& o) { ++o.heartbeats; });
  }
  const bool keepAlive = ctx_.kind == 1 || settings_.keepAliveOnCommand;
  if (keepAlive && settings_.keepAliveMs > 0 && now >= nextKeepAlive_) {
    nextKeepAlive_ = now + std::chrono::milliseconds(settings_.keepAliveMs);
    // The two keep-alive codes alternate, starting with kKeepAlive.
    keepAliveToggle_ = !keepAliveToggle_;
    auto p = fama::CmdPacket::Request(
        keepAliveToggle_ ? fama::cmd::kKeepAlive : fama::cmd::kKeepAlive2, ctx_.session);
    if (!Send(p.Bytes())) return false;
    state_.Observe([](SimObservations& o) { ++o.keepAlives; });
  }
  return true;
}

StreamMasks ChooseStreams(const PlayObservation& play, bool hasSubStream) {
  StreamMasks m;
  // Example: video mask 0b0111 and sub mask 0b0010 with a sub-stream give sub 0b0010 and main
  // 0b0101. Without a sub-stream they give sub 0 and main 0b0111.
  m.sub = hasSubStream ? play.subVideoMask : 0;
  m.main = play.videoMask & ~m.sub;
  return m;
}

void SimConnection::StartStreams(const PlayObservation& play) {
  // A new play replaces any running streams. A play that asks for nothing just stops them.
  stream_.reset();
  const StreamMasks masks = ChooseStreams(play, settings_.subSourceFactory != nullptr);
  if (masks.main == 0 && masks.sub == 0 && play.audioMask == 0) return;
  Stream s;
  s.main.mask = masks.main;
  s.sub.mask = masks.sub;
  s.audioMask = play.audioMask;
  // The main stream's source also gives the sound.
  auto open = [](const FrameSourceFactory& factory, VideoFeed& feed) {
    std::string error;
    feed.source = factory(&error);
    if (!feed.source) std::fprintf(stderr, "kwsim: no stream: %s\n", error.c_str());
    return feed.source != nullptr;
  };
  // The main source is opened also when only sound is asked for, because the sound comes from it.
  // If a source fails to open, stream_ stays empty and nothing plays.
  if ((masks.main != 0 || play.audioMask != 0) && !open(settings_.sourceFactory, s.main)) return;
  if (masks.sub != 0 && !open(settings_.subSourceFactory, s.sub)) return;
  s.start = Clock::now();
  s.baseUs = state_.NowMicros();
  stream_ = std::move(s);
}

bool SimConnection::SendStreams(Clock::time_point now) {
  if (!stream_ || state_.Faults().stopFrames) return true;
  Stream& s = *stream_;
  // A count is taken only when no reset is already pending, so each count resets one video unit.
  if (!resetInFrame_ && state_.TakeInjection(&SimFaults::resetMidFrame)) resetInFrame_ = true;
  if (state_.TakeInjection(&SimFaults::unknownMarkerUnits)) {
    const std::vector<uint8_t> junk(16, 0x5A);
    if (!Send(fama::BuildUnit(kUnknownMarker, junk))) return false;
  }
  if (state_.TakeInjection(&SimFaults::oversizedUnits)) {
    // Taking the maximum keeps the subtraction below from wrapping when oversizedLength is smaller
    // than the header overhead.
    const uint32_t len =
        std::max<uint32_t>(state_.Faults().oversizedLength, FrameHeadLayout::kLenOverhead);
    const std::vector<uint8_t> body(len - FrameHeadLayout::kLenOverhead, 0);
    if (!Send(FrameUnit(stream::kMarkerVideo, s.baseUs, 0, true, body))) return false;
  }
  auto due = [&](uint64_t ptsUs) {
    return settings_.unpaced ? now : s.start + std::chrono::microseconds(ptsUs);
  };
  auto catchUp = [&](uint64_t ptsUs) {
    // An item more than 1 s late moves s.start so that the item is due now. For example, an item
    // with pts 2 s, ten seconds after start, sets start to now minus 2 s. Because s.start is
    // shared, video and sound shift together.
    if (now - due(ptsUs) > kMaxLag) s.start = now - std::chrono::microseconds(ptsUs);
  };
  // Channel masks are 32 bits wide, so at most 32 channels are served, even though the
  // configuration allows up to 64.
  const int channels = std::min(settings_.channels, 32);

  // Sends every item of one kind whose time has come, fetching one item ahead.
  auto pump = [&](auto& pending, bool& done, uint32_t mask, auto fetch, auto unitFor, auto count) {
    // Each kind sends at most 8 items per pass. A stream that is far behind, or unpaced, still
    // lets the loop read and serve the other kinds.
    for (int guard = 0; guard < 8; ++guard) {
      // Once a fetch fails, done is set, and that kind sends nothing more for this play.
      if (!pending && !done && mask != 0) {
        typename std::decay_t<decltype(pending)>::value_type item;
        if (fetch(item))
          pending = std::move(item);
        else
          done = true;
      }
      if (!pending || due(pending->ptsUs) > now) break;
      catchUp(pending->ptsUs);
      // Each item goes once to every channel in the mask, and every copy is counted.
      for (int c = 0; c < channels; ++c) {
        if (!(mask >> c & 1u)) continue;
        if (!Send(unitFor(*pending, static_cast<uint8_t>(c)))) return false;
        state_.Observe(count);
      }
      pending.reset();
    }
    return true;
  };
  auto video = [&](VideoFeed& feed, auto count) {
    return pump(
        feed.next, feed.done, feed.mask, [&](VideoFrame& v) { return feed.source->NextVideo(v); },
        [&](const VideoFrame& v, uint8_t c) {
          return FrameUnit(stream::kMarkerVideo, s.baseUs + v.ptsUs, c, v.key, v.data);
        },
        count);
  };
  // Main video, then sub video, then sound are pumped in that order. The && stops at the first
  // failed send.
  return video(s.main, [](SimObservations& o) { ++o.videoFrames; }) &&
         video(s.sub,
               [](SimObservations& o) {
                 ++o.videoFrames;
                 ++o.subVideoFrames;
               }) &&
         pump(
             s.audio, s.audioDone, s.audioMask,
             [&](AudioBlock& a) { return s.main.source->NextAudio(a); },
             [&](const AudioBlock& a, uint8_t c) {
               return FrameUnit(stream::kMarkerAudio, s.baseUs + a.ptsUs, c, false, a.pcm);
             },
             [](SimObservations& o) { ++o.audioFrames; });
}

}  // namespace kw::sim
