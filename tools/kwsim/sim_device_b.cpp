/*
 * Implements the family-B simulator behind SimDeviceB. Start probes the frame source for the
 * picture size, binds the device port and its successor, seeds the blocks, and then starts the
 * accept thread. That thread keeps the parameter listener in step with the refuseParam fault,
 * reaps finished connections and gives each accepted socket a Conn and its own thread. On the
 * device port the first request picks the role: a login becomes a command session that relays
 * queued alarms and records keep-alives and PTZ, and an open-stream request on a known session
 * becomes a paced video or audio stream. On the parameter port each request gets one answer from
 * AnswerParam. Sessions and the connection list sit under mu_, while faults and observations live
 * in Watched values that any thread can read or change.
 */
#include "sim_device_b.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>

#include "clip_source.h"
#include "device_image.h"
#include "famb/c2_commands.h"
#include "famb/c2_frame_head.h"
#include "famb/c2_head.h"
#include "famb/c2_param_head.h"
#include "famb/c2_payloads.h"
#include "listener.h"
#include "platform/datetime.h"
#include "tone_generator.h"

namespace kw::sim {
namespace {

using Clock = std::chrono::steady_clock;
using famb::C2HeadLayout;
using famb::C2ParamHeadLayout;
using famb::Code;
using famb::DevCommand;
using famb::ParamCommand;
using famb::StreamKind;

// The poll slice: the longest a connection or the accept loop goes without checking
// closeRequested, queued alarms or stopping_.
constexpr int kSliceMs = 20;
// Applied as SO_SNDTIMEO, so a client that stops reading cannot block a send forever.
constexpr int kSendTimeoutMs = 3000;
// A request on the device port carries at most the 40 bytes of a login.
constexpr uint32_t kMaxDevicePayload = 1024;
// A parameter header that claims more than this ends the connection without reading the payload.
constexpr uint32_t kMaxParamPayload = 65536;
// The pause inside a split login answer, long enough for the client's single read to
// take the first piece alone.
constexpr auto kSplitPause = std::chrono::milliseconds(500);
// A late stream catches up by sending at once, unless it is this far behind; then it
// goes on from now.
constexpr auto kMaxLag = std::chrono::seconds(1);
// Written in place of the frame magic when the badFrameMagic fault fires.
constexpr uint32_t kBadMagic = 0x5A5A5A5A;
// The length the broken header claims, and the number of filler bytes that follow it.
constexpr std::size_t kJunkBytes = 64;

// Set by the connection's own thread once its first request is understood; PushAlarm and
// DropConnections read it from other threads.
enum class Role { None, Command, Video, Audio, Param };

}  // namespace

// One accepted connection. Its thread owns the socket's reads and writes; other threads
// only queue alarms and ask it to close.
struct SimDeviceB::Conn {
  // Takes ownership of f; the socket is closed only by the destructor.
  explicit Conn(int f) : fd(f) {
    // For example, 3000 ms becomes 3 s and 0 µs.
    timeval tv{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }
  // Closes and joins before close(fd), so the thread never touches a closed descriptor.
  ~Conn() {
    RequestClose();
    if (thread.joinable()) thread.join();
    ::close(fd);
  }
  // Callable from any thread; shutdown makes the blocked calls return and the flag stops the
  // loops.
  void RequestClose() {
    closeRequested = true;
    ::shutdown(fd, SHUT_RDWR);  // wakes the thread out of poll, recv and send
  }

  // Waits up to ms for something to read; false when the connection ended.
  bool Readable(int ms, bool& readable) {
    pollfd p{fd, POLLIN, 0};
    // An EINTR leaves r negative, which reads as "nothing yet" rather than an end.
    const int r = ::poll(&p, 1, ms);
    if (closeRequested || (r < 0 && errno != EINTR)) return false;
    // POLLHUP and POLLERR count as readable so that the following recv reports the end.
    readable = r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
    return true;
  }
  // Exactly dst.size() bytes; false when the peer closed, an error came or the
  // connection was asked to close.
  bool RecvAll(std::span<uint8_t> dst) {
    std::size_t at = 0;
    while (at < dst.size()) {
      bool readable = false;
      // Waiting in slices lets a close request be noticed within about 20 ms.
      if (!Readable(kSliceMs, readable)) return false;
      if (!readable) continue;
      const ssize_t n = ::recv(fd, dst.data() + at, dst.size() - at, 0);
      if (n < 0 && errno == EINTR) continue;
      // Zero means the peer closed.
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool SendAll(std::span<const uint8_t> src) {
    std::size_t at = 0;
    while (at < src.size()) {
      // Each send can block for at most the send time-out.
      if (closeRequested) return false;
      const ssize_t n = ::send(fd, src.data() + at, src.size() - at, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Waits until the time comes, throwing away whatever the client sends meanwhile;
  // false when the connection ended.
  bool IdleUntil(Clock::time_point when) {
    for (;;) {
      // Rounding up keeps a 0.4 ms remainder from reading as 0 and returning before the time.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
      if (left <= 0) return !closeRequested;
      bool readable = false;
      if (!Readable(static_cast<int>(std::min<int64_t>(left, kSliceMs)), readable)) return false;
      if (!readable) continue;
      uint8_t sink[512];
      // MSG_DONTWAIT keeps a spurious readiness from blocking past the deadline; EAGAIN just goes
      // on waiting.
      const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
    }
  }
  // Swaps the queue out under the lock, so the sends happen without holding mu.
  std::deque<std::array<uint8_t, C2HeadLayout::kSize>> TakeAlarms() {
    std::lock_guard lock(mu);
    return std::exchange(alarms, {});
  }

  const int fd;
  std::thread thread;
  std::atomic<bool> closeRequested{false};
  std::atomic<bool> finished{false};
  std::atomic<Role> role{Role::None};
  std::mutex mu;
  // Each alarm is one complete header, built once by PushAlarm.
  std::deque<std::array<uint8_t, C2HeadLayout::kSize>> alarms;
};

SimDeviceB::SimDeviceB(SimConfigB config) : config_(std::move(config)) {}

SimDeviceB::~SimDeviceB() {
  Stop();
}

bool SimDeviceB::Start() {
  // stopping_ never resets, so a device that was stopped, including one whose Start failed after
  // listening, cannot start again.
  if (started_ || stopping_) {
    error_ = "already started or stopped";
    return false;
  }
  if (config_.users.empty())
    config_.users = {{"admin", "admin", 3}, {"operator", "operator", 2}, {"guest", "guest", 1}};
  // Without a factory, the clip or test pattern is served as H264.
  if (!config_.sourceFactory) {
    VideoFormat video = config_.pattern;
    video.codec = VideoCodec::H264;
    config_.sourceFactory = MakeSourceFactory(config_.clipPath, {video, {}, config_.bitRateKbps});
  }
  std::string why;
  // The probe only gives the format; each video stream later opens its own source.
  const std::unique_ptr<FrameSource> probe = config_.sourceFactory(&why);
  if (!probe) {
    error_ = "frame source: " + why;
    return false;
  }
  width_ = probe->Video().width;
  height_ = probe->Video().height;
  // Listening comes before seeding because the seed records the port that was actually bound.
  if (!Listen()) return false;

  BlockSeed seed;
  seed.deviceName = config_.deviceName;
  seed.users = config_.users;
  seed.width = width_;
  seed.height = height_;
  seed.dataPort = static_cast<uint16_t>(port_);
  seed.frameRate = probe->Video().fps;
  seed.bitRateKbps = config_.bitRateKbps;
  BlockBytes blocks = SeedBlocks(seed);
  const auto apply = [&blocks](const std::string& json, std::string* e) {
    return ApplyBlockSeedJson(blocks, json, e);
  };
  if (!ApplySeeds(config_.seedJsonPath, config_.seedJson, apply, &error_)) {
    // Closes the listeners; the accept thread is not running yet, so there is nothing to join.
    Stop();
    return false;
  }
  // blocks_ is set before the accept thread starts, so every connection sees it.
  blocks_ = std::make_unique<BlockStore>(std::move(blocks));
  started_ = true;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

// The device port and the next one. With port 0 a free port is taken whose successor is
// free too; a pair that cannot be had is tried again.
bool SimDeviceB::Listen() {
  // Retries happen only with port 0; a fixed port returns on the first failure.
  for (int attempt = 0; attempt < 64; ++attempt) {
    uint16_t device = 0, param = 0;
    deviceFd_ = OpenListener(config_.bindAddress, config_.port, &device, &error_);
    if (deviceFd_ < 0) return false;
    // 65535 has no successor, so a new device port is drawn.
    if (device != 0xFFFF) {
      paramFd_ =
          OpenListener(config_.bindAddress, static_cast<uint16_t>(device + 1), &param, &error_);
      if (paramFd_ >= 0) {
        port_ = device;
        paramListening_.Change([](bool& v) { v = true; });
        return true;
      }
    }
    ::close(deviceFd_);
    deviceFd_ = -1;
    if (config_.port != 0) {
      if (device == 0xFFFF) error_ = "no parameter port after 65535";
      return false;
    }
  }
  error_ = "no free pair of ports";
  return false;
}

void SimDeviceB::Stop() {
  // Set first so the accept loop exits and adds no connection after the swap below.
  stopping_ = true;
  if (acceptThread_.joinable()) acceptThread_.join();
  std::list<std::unique_ptr<Conn>> closing;
  {
    std::lock_guard lock(mu_);
    // Every thread is woken before any is joined, so the joins overlap instead of each waiting its
    // turn.
    for (auto& c : connections_) c->RequestClose();
    closing.swap(connections_);
  }
  closing.clear();  // joins every connection thread
  // The listeners close only after the accept thread, which polls them, has been joined.
  for (int* fd : {&deviceFd_, &paramFd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

// Opens or closes the parameter port to match refuseParam; on the accept thread only,
// which is the thread that polls the listener.
void SimDeviceB::SyncParamListener() {
  const bool wanted = !faults_.Get().refuseParam;
  if (wanted == (paramFd_ >= 0)) return;
  if (wanted) {
    uint16_t bound = 0;
    std::string why;
    // If reopening fails, paramFd_ stays -1 and the next loop turn tries again.
    paramFd_ = OpenListener(config_.bindAddress, static_cast<uint16_t>(port_ + 1), &bound, &why);
  } else {
    ::close(paramFd_);
    paramFd_ = -1;
  }
  // Reports the real state, which SetFaults waits for.
  paramListening_.Change([&](bool& v) { v = paramFd_ >= 0; });
}

void SimDeviceB::AcceptLoop() {
  while (!stopping_) {
    SyncParamListener();
    pollfd p[2] = {{deviceFd_, POLLIN, 0}, {paramFd_, POLLIN, 0}};
    // With the parameter listener closed, only the device slot is polled.
    const int r = ::poll(p, paramFd_ >= 0 ? 2 : 1, kSliceMs);
    std::list<std::unique_ptr<Conn>> finished;
    {
      std::lock_guard lock(mu_);
      for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->finished)
          finished.push_back(std::move(*it)), it = connections_.erase(it);
        else
          ++it;
      }
    }
    finished.clear();  // joins outside the lock
    // Covers a time-out as well as a poll error; either way the next turn polls again.
    if (r <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || !(p[i].revents & POLLIN)) continue;
      const int fd = ::accept4(p[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Held so the Conn is in the list, where PushAlarm and Stop can reach it, before its thread
      // runs.
      std::lock_guard lock(mu_);
      auto conn = std::make_unique<Conn>(fd);
      Conn& c = *conn;
      const bool paramPort = i == 1;
      connections_.push_back(std::move(conn));
      // c stays valid because the Conn is destroyed only after this thread has been joined. The
      // shutdown lets the peer see the end before the reaper closes the fd, and finished is set
      // last.
      c.thread = std::thread([this, &c, paramPort] {
        Serve(c, paramPort);
        ::shutdown(c.fd, SHUT_RDWR);
        c.finished = true;
      });
    }
  }
}

void SimDeviceB::SetFaults(const SimFaultsB& faults) {
  faults_.Change([&](SimFaultsB& f) { f = faults; });
  // Before Start, or while stopping, nothing polls the listener, so there is nothing to wait for.
  if (!started_ || stopping_) return;
  // If the accept thread cannot reopen the port within 2 s, this returns without it.
  paramListening_.WaitUntil([&](bool listening) { return listening != faults.refuseParam; },
                            std::chrono::seconds(2));
}

// Uses up one unit of a counted fault inside a single Change. With badFrameMagic at 2, the next
// two calls return true and every later one returns false.
bool SimDeviceB::Take(int SimFaultsB::*counter) {
  return faults_.Change([&](SimFaultsB& f) {
    if (f.*counter <= 0) return false;
    --(f.*counter);
    return true;
  });
}

std::vector<uint8_t> SimDeviceB::Block(uint16_t command) const {
  // Empty before Start.
  return blocks_ ? blocks_->Get(command) : std::vector<uint8_t>{};
}

bool SimDeviceB::PatchBlock(uint16_t command, std::size_t offset, std::span<const uint8_t> bytes) {
  return blocks_ && blocks_->Patch(command, offset, bytes);
}

void SimDeviceB::DropConnections() {
  std::lock_guard lock(mu_);
  for (auto& c : connections_)
    if (c->role != Role::Param) c->RequestClose();
  // The old sessions are gone, so a later open-stream with their numbers is refused.
  sessions_.clear();
}

int SimDeviceB::PushAlarm(uint16_t kind) {
  // One header, with the device's alarm command and the kind as sub-code, is copied to every
  // queue.
  const auto alarm = famb::TC2Head{.command = Code(DevCommand::Alarm), .subCode = kind}.Build();
  std::lock_guard lock(mu_);
  int queued = 0;
  for (auto& c : connections_) {
    // Only connections whose login answer has been set up get alarms.
    if (c->role != Role::Command || c->finished) continue;
    std::lock_guard q(c->mu);
    c->alarms.push_back(alarm);
    ++queued;
  }
  return queued;
}

void SimDeviceB::Serve(Conn& c, bool paramPort) {
  if (paramPort) {
    c.role = Role::Param;
    ServeParam(c);
    return;
  }
  std::array<uint8_t, C2HeadLayout::kSize> head{};
  if (!c.RecvAll(head)) return;
  const auto h = famb::TC2Head::Parse(head);
  // Sized before the checks, and zero when the claimed length is over the cap, so an oversized
  // claim never allocates.
  std::vector<uint8_t> payload(h->length <= kMaxDevicePayload ? h->length : 0);
  // Any first request other than a login or an open-stream is counted as bad and the connection
  // closes.
  if (!famb::TC2Head::HasMagics(head) || h->length > kMaxDevicePayload ||
      (h->command != Code(DevCommand::Login) && h->command != Code(DevCommand::OpenStream))) {
    obs_.Change([](SimObservationsB& o) { ++o.badRequests; });
    return;
  }
  if (!c.RecvAll(payload)) return;
  if (h->command == Code(DevCommand::Login))
    ServeCommand(c, payload);
  else
    ServeStream(c, payload);
}

void SimDeviceB::ServeCommand(Conn& c, std::span<const uint8_t> credentials) {
  using L = famb::LoginPayload;
  // The payload must be exactly the login size; the user and password fields are then looked up.
  const bool known = credentials.size() == L::kSize &&
                     blocks_
                         ->LookUpUser(famb::C2Text(credentials, L::kUser, L::kTextSize),
                                      famb::C2Text(credentials, L::kPassword, L::kTextSize))
                         .has_value();
  if (!known || faults_.Get().refuseLogin) {
    // The device has no refusal answer: it hangs up.
    obs_.Change([](SimObservationsB& o) { ++o.loginsRefused; });
    return;
  }
  uint32_t session = 0;
  {
    std::lock_guard lock(mu_);
    // Zero is skipped when the counter wraps; the first session handed out is 0x1001.
    if (++nextSession_ == 0) ++nextSession_;
    session = nextSession_ + 0x1000;
    // False until the session's transmission is marked as started.
    sessions_[session] = false;
  }
  const auto head = famb::TC2Head{.command = Code(DevCommand::Login), .length = 8}.Build();
  std::array<uint8_t, famb::LoginAnswer::kSize> answer{};
  std::copy(head.begin(), head.end(), answer.begin());
  stream::StoreU32(answer, famb::LoginAnswer::kSession, session);
  const std::span<const uint8_t> a(answer);
  // The role first: a client that has the answer may push an alarm at once.
  c.role = Role::Command;
  if (faults_.Get().splitLoginAnswer) {
    if (!c.SendAll(a.first(C2HeadLayout::kSize)) || !c.IdleUntil(Clock::now() + kSplitPause) ||
        !c.SendAll(a.subspan(C2HeadLayout::kSize)))
      return;
  } else if (!c.SendAll(a)) {
    return;
  }
  obs_.Change([](SimObservationsB& o) { ++o.loginsAccepted; });

  std::array<uint8_t, C2HeadLayout::kSize> in{};
  for (;;) {
    // Alarms go out before each read, so a queued alarm waits at most about one slice.
    for (const auto& alarm : c.TakeAlarms()) {
      if (!c.SendAll(alarm)) return;
      obs_.Change([](SimObservationsB& o) { ++o.alarms; });
    }
    bool readable = false;
    if (!c.Readable(kSliceMs, readable)) return;
    if (!readable) continue;
    if (!c.RecvAll(in)) return;
    const auto h = famb::TC2Head::Parse(in);
    // The payload is read only to keep the stream in step, then dropped.
    std::vector<uint8_t> skip(h->length <= kMaxDevicePayload ? h->length : 0);
    if (!famb::TC2Head::HasMagics(in) || h->length > kMaxDevicePayload) {
      obs_.Change([](SimObservationsB& o) { ++o.badRequests; });
      return;
    }
    if (!c.RecvAll(skip)) return;
    // Any command other than keep-alive and PTZ is ignored once its payload is read.
    if (h->command == Code(DevCommand::KeepAlive))
      obs_.Change([](SimObservationsB& o) { ++o.keepAlives; });
    else if (h->command == Code(DevCommand::Ptz))
      obs_.Change([&](SimObservationsB& o) { o.ptz.push_back({h->subCode, h->arg1, h->arg2}); });
  }
}

void SimDeviceB::ServeStream(Conn& c, std::span<const uint8_t> request) {
  using P = famb::OpenStreamPayload;
  // The fields are read only from a request of exactly the open-stream size.
  const uint32_t session = request.size() == P::kSize ? stream::LoadU32(request, P::kSession) : 0;
  const uint32_t kind = request.size() == P::kSize ? stream::LoadU32(request, P::kKind) : 0;
  bool known = false;
  {
    std::lock_guard lock(mu_);
    known = sessions_.contains(session);
  }
  const bool video = kind == static_cast<uint32_t>(StreamKind::Video);
  if (!known || (!video && kind != static_cast<uint32_t>(StreamKind::Audio))) {
    obs_.Change([](SimObservationsB& o) { ++o.opensRefused; });
    return;
  }
  auto started = [&] {
    std::lock_guard lock(mu_);
    const auto it = sessions_.find(session);
    // With framesAfterStart, frames wait for the session's flag. A session erased by
    // DropConnections stays unstarted, so the stream idles until it is closed.
    return !config_.framesAfterStart || (it != sessions_.end() && it->second);
  };
  std::unique_ptr<FrameSource> source;
  if (video) {
    std::string why;
    source = config_.sourceFactory(&why);
    if (!source) return;
  }
  const auto answer = famb::TC2Head{.command = Code(DevCommand::OpenStream)}.Build();
  c.role = video ? Role::Video : Role::Audio;
  if (!c.SendAll(answer)) return;
  obs_.Change([&](SimObservationsB& o) { ++(video ? o.videoOpens : o.audioOpens); });

  AudioFormat sound;
  // Keeps the block within 2 to 8190 bytes; 10000 becomes 8190.
  sound.blockBytes = std::clamp(config_.audioFrameBytes, 2, 8190);
  ToneGenerator tone(sound);
  while (!started())
    if (!c.IdleUntil(Clock::now() + std::chrono::milliseconds(kSliceMs))) return;
  const StreamKind streamKind = video ? StreamKind::Video : StreamKind::Audio;
  // Anchors the frame timestamps to the steady clock.
  auto start = Clock::now();
  std::vector<uint8_t> unit;
  for (;;) {
    if (faults_.Get().stallStreams) {
      if (!c.IdleUntil(Clock::now() + std::chrono::milliseconds(kSliceMs))) return;
      continue;
    }
    std::vector<uint8_t> payload;
    bool key = false;
    uint64_t ptsUs = 0;
    if (video) {
      VideoFrame f;
      if (!source->NextVideo(f)) return;
      payload = std::move(f.data);
      key = f.key;
      ptsUs = f.ptsUs;
    } else {
      AudioBlock b;
      tone.Next(b);
      payload = std::move(b.pcm);
      ptsUs = b.ptsUs;
    }
    const auto due = start + std::chrono::microseconds(ptsUs);
    // A frame more than 1 s late moves the anchor so that it is due now, and later frames follow
    // at the normal rate. For example, a timestamp of 2 s on an anchor 10 s old is 8 s late; the
    // anchor becomes now minus 2 s. A smaller lag is caught up by sending at once.
    if (Clock::now() - due > kMaxLag) start = Clock::now() - std::chrono::microseconds(ptsUs);
    if (!c.IdleUntil(due)) return;
    // An empty or oversized frame still uses up its time slot but is only counted.
    if (payload.empty() || payload.size() > famb::MaxPayload(streamKind)) {
      obs_.Change([](SimObservationsB& o) { ++o.oversizedDropped; });
      continue;
    }
    unit.clear();
    const bool badMagic = video && Take(&SimFaultsB::badFrameMagic);
    // A frame uses up at most one counter, and only video frames use any.
    const bool badLength = video && !badMagic && Take(&SimFaultsB::badFrameLength);
    if (badMagic || badLength) {
      // A broken header, then bytes without a frame magic that a client has to skip.
      auto bad = famb::TC2FrameHead::Build(streamKind, kJunkBytes, false);
      if (badMagic)
        stream::StoreU32(bad, famb::C2FrameHeadLayout::kMagic, kBadMagic);
      else
        stream::StoreLE<int32_t>(bad, famb::C2FrameHeadLayout::kVideoLength, 0);
      unit.assign(bad.begin(), bad.end());
      // The filler carries no frame magic, so a client has to scan past it.
      unit.resize(unit.size() + kJunkBytes, 0x5A);
    }
    // The real frame follows the junk, so a client that resyncs still gets it.
    const auto head = famb::TC2FrameHead::Build(streamKind, payload.size(), key);
    unit.insert(unit.end(), head.begin(), head.end());
    unit.insert(unit.end(), payload.begin(), payload.end());
    if (!c.SendAll(unit)) return;
    obs_.Change([&](SimObservationsB& o) {
      ++(video ? o.videoFrames : o.audioFrames);
      o.keyFrames += key ? 1 : 0;
    });
  }
}

void SimDeviceB::ServeParam(Conn& c) {
  std::array<uint8_t, C2ParamHeadLayout::kSize> head{};
  std::vector<uint8_t> payload;
  for (;;) {
    if (!c.RecvAll(head)) return;
    const uint32_t length = stream::LoadU32(head, C2ParamHeadLayout::kLength);
    // An oversized length closes the connection without an answer.
    if (length > kMaxParamPayload) return;
    payload.resize(length);
    if (!c.RecvAll(payload)) return;
    const ParamAnswer a = AnswerParam(head, payload);
    // Sends only the first `send` bytes, which is the whole answer unless a cut fault shortened
    // it.
    if (!c.SendAll(std::span(a.bytes).first(a.send))) return;
    // The parameter connections survive the reboot; this one closes only when the answer says so.
    if (a.reboot) DropConnections();
    if (a.close) return;
  }
}

}  // namespace kw::sim
