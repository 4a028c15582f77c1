/*
 * Runs one record-server playback on its own thread. Run waits until a connect is wanted, runs one
 * Session and then marks the player disconnected, so a later Play can wake it again. Session
 * connects, opens and starts the file, then reads the stream until it ends or a stop arrives; each
 * frame goes through OnFrame to the media path. The button members take ctlMu_ and send only while
 * linkReady_ is set, which the thread clears before it closes the connection.
 */
#include "remote/rec_player.h"

#include <array>
#include <climits>

#include "platform/lib_clock.h"
#include "platform/library_thread.h"
#include "platform/log.h"
#include "play/play_lifetime.h"
#include "recfile/header_setup.h"
#include "stream/frame_head.h"

namespace kw::remote {
namespace {

// How long one wait for stream bytes lasts before the thread looks at its stop token.
constexpr int kReadSliceMs = 200;
constexpr std::size_t kReadBuffer = 64 * 1024;

}  // namespace

std::shared_ptr<RecPlayer> RecPlayer::Create(RecPlayerSettings settings, ProgressFn progress,
                                             bool connectNow) {
  std::shared_ptr<RecPlayer> p(new RecPlayer(std::move(settings), std::move(progress), connectNow),
                               LibraryDeleter<RecPlayer>{});
  // The thread starts only once the object is fully built; Close joins it from the destructor
  // before any member it uses is destroyed.
  p->thread_ = std::jthread([raw = p.get()](std::stop_token st) { raw->Run(st); });
  return p;
}

RecPlayer::RecPlayer(RecPlayerSettings settings, ProgressFn progress, bool connectNow)
    : settings_(std::move(settings)),
      progress_(std::move(progress)),
      client_(settings_.timeouts),
      connectWanted_(connectNow),
      media_(std::make_unique<MediaPath>(*this, 1, false)) {}

RecPlayer::~RecPlayer() {
  // The destructor still joins, unless it runs on the player's own thread.
  Close();
}

void RecPlayer::BeginClose() {
  // closing_ is set first, so frames that are still being read stop reaching the media path.
  closing_ = true;
  thread_.request_stop();
  client_.Cancel();
}

void RecPlayer::Close() {
  BeginClose();
  // A thread cannot join itself, so on the player's thread Close only requests the stop.
  if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
  thread_.join();
}

LogContext RecPlayer::Context() const {
  return LogContext{
      settings_.server.host + ":" + std::to_string(settings_.server.port) + settings_.entry.Name(),
      0};
}

void RecPlayer::Run(std::stop_token stop) {
  MarkLibraryThread();
  MarkOwnerThread(static_cast<const MediaOwner*>(this));
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(wakeMu_);
      // The stop token also wakes this wait, so a Close made while idle ends the loop.
      wakeCv_.wait(lock, stop, [&] { return connectWanted_; });
      if (stop.stop_requested()) break;
      connectWanted_ = false;
      // inSession_ is set under wakeMu_, so a Play sees either a connect that is still wanted or a
      // session that is under way, never neither.
      inSession_ = true;
    }
    try {
      // An exception ends only this session; the loop then waits for the next Play.
      Session(stop);
    } catch (...) {
      LogCaught(Context(), "remote playback");
    }
    // The link is marked down before the client closes, so a button holding ctlMu_ never sends on
    // a closed connection.
    SetLinkReady(false);
    client_.Close();
    // Both at once: a Play that sees the session gone asks for a new one.
    std::lock_guard lock(wakeMu_);
    connected_ = false;
    inSession_ = false;
  }
}

void RecPlayer::SetLinkReady(bool ready) {
  std::lock_guard lock(ctlMu_);
  linkReady_ = ready;
}

void RecPlayer::Session(std::stop_token stop) {
  SetLinkReady(false);
  // Drops any partial frame left over from the previous connection.
  reader_.Reset();
  // Close cancels the waits of the connection; a close that came before this line is
  // carried out by the callback at once.
  client_.Uncancel();
  std::stop_callback onStop(stop, [this] { client_.Cancel(); });
  RecStatus s = client_.Connect(settings_.server);
  std::optional<recfile::RecordHeader> header;
  // When Connect fails, no header is read and s keeps Connect's error; Open writes its own error
  // through s.
  if (s == RecStatus::kOk) header = client_.Open(settings_.entry, &s);
  if (header) {
    // The decoder and overlays are prepared before Start, because Start makes the server send
    // frames.
    Prepare(*header);
    s = client_.Start(settings_.entry);
  }
  lastError_ = s;
  if (s != RecStatus::kOk) {
    Log(LogLevel::Info, Context(), LogText({"cannot play: ", RecStatusText(s)}));
    return;
  }
  connected_ = true;
  {
    std::lock_guard lock(ctlMu_);
    linkReady_ = true;
    SendLocked(requests_.Play());
  }
  std::vector<uint8_t> buf(kReadBuffer);
  platform::TcpSocket& sock = client_.Socket().Socket();
  while (!stop.stop_requested()) {
    // Waits of at most 200 ms let the loop check the stop token regularly.
    const platform::WaitResult w = sock.WaitReadable(kReadSliceMs);
    if (w == platform::WaitResult::TimedOut) continue;
    if (w != platform::WaitResult::Ready) break;
    const long n = client_.Socket().ReadOnce(buf);
    if (n < 0) break;  // the server closed the connection, or it failed
    if (n == 0) continue;
    bytes_ += static_cast<uint64_t>(n);
    reader_.Feed(std::span<const uint8_t>(buf.data(), static_cast<std::size_t>(n)),
                 [this](std::span<const uint8_t> f) { OnFrame(f); });
    resyncs_ = reader_.Resyncs();
  }
}

void RecPlayer::Prepare(const recfile::RecordHeader& h) {
  overlays_ = std::make_unique<recfile::FileOverlays>(h);
  width_ = h.Width();
  height_ = h.Height();
  recfile::SetUpFromHeader(*media_, h, Context());
}

void RecPlayer::OnFrame(std::span<const uint8_t> frame) {
  if (closing_) return;
  const auto head = stream::TFrameHead::Read(frame);
  // A frame whose head cannot be read is dropped and not counted.
  if (!head) return;
  ++frames_;
  if (head->Flag == stream::kMarkerVideo) ++videoFrames_;
  if (!dragging_) {
    const uint32_t size = settings_.entry.size;
    // The maximum is clamped to int: a size of 3000000000 becomes 2147483647. A size of 0 keeps
    // the previous maximum.
    if (size > 0) maximum_ = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    if (head->LastIFramePos > 0 && head->LastIFramePos <= INT_MAX)
      requests_.SetPosition(static_cast<int32_t>(head->LastIFramePos));
  }
  // The progress callback runs with no player lock held.
  if (progress_) {
    try {
      progress_(requests_.Position(), maximum_);
    } catch (...) {
      LogCaught(Context(), "remote playback progress");
    }
  }
  media_->DispatchTo(0, frame, FeedMode::kFile);
}

void RecPlayer::BeforeDraw(int, uint64_t frameTime, media::TRender& render) {
  // overlays_ stays null until the first header has been prepared.
  if (overlays_)
    render.SetTexts(
        overlays_->Update(frameTime, requests_.Speed(), render.Height(), MonotonicMs()));
}

void RecPlayer::SendLocked(const RecRequest& r) {
  // Without a connection the request is dropped, as a server without a session would.
  if (linkReady_) client_.PlayControl(r.code, r.speed, r.position);
}

void RecPlayer::Play() {
  bool connect = false;
  {
    // Without a connection: a new one, unless a connect is under way (it asks to play
    // itself once it is done).
    std::lock_guard lock(wakeMu_);
    if (!connected_) {
      // While disconnected but still in a session, the connect under way will play by itself, so
      // Play does nothing more.
      connect = !inSession_;
      connectWanted_ = connectWanted_ || connect;
      if (!connect) return;
    }
  }
  if (connect) {
    // The notify is sent after wakeMu_ has been released.
    wakeCv_.notify_all();
    return;
  }
  std::lock_guard lock(ctlMu_);
  SendLocked(requests_.Play());
}

void RecPlayer::Pause() {
  std::lock_guard lock(ctlMu_);
  SendLocked(requests_.Pause());
}

void RecPlayer::Stop() {
  std::lock_guard lock(ctlMu_);
  SendLocked(requests_.Stop());
}

void RecPlayer::FastForward() {
  std::lock_guard lock(ctlMu_);
  SendLocked(requests_.Fast(PS_FastForward));
}

void RecPlayer::FastBackward() {
  std::lock_guard lock(ctlMu_);
  SendLocked(requests_.Fast(PS_FastBackward));
}

void RecPlayer::StepForward() {
  std::lock_guard lock(ctlMu_);
  SendLocked(requests_.StepForward());
}

void RecPlayer::StepBackward() {
  std::lock_guard lock(ctlMu_);
  SendLocked(requests_.StepBackward());
}

void RecPlayer::DragTo(int position) {
  std::lock_guard lock(ctlMu_);
  // With a maximum of 1000000, a move of 10000 asks for nothing, while a move of 10001 sends a
  // pause and then a seek.
  for (const RecRequest& r : requests_.Drag(position, maximum_)) SendLocked(r);
}

RecPlayerStatus RecPlayer::Status() const {
  // Each field is read on its own, so the status is not one consistent snapshot.
  RecPlayerStatus s;
  s.connected = connected_;
  s.lastError = lastError_;
  s.position = requests_.Position();
  s.maximum = maximum_;
  s.frames = frames_;
  s.videoFrames = videoFrames_;
  s.bytes = bytes_;
  s.resyncs = resyncs_;
  s.width = width_;
  s.height = height_;
  s.speed = requests_.Speed();
  s.lastCode = requests_.LastCode();
  return s;
}

}  // namespace kw::remote
