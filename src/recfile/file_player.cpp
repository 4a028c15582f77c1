/*
 * Implements FilePlayer: Open builds the player, opens the reader, prepares overlays, turns and
 * the media path from the header, then starts the playback thread, which loops on FileTurns::Turn
 * until a stop is requested or a turn returns false or throws. The TurnHost overrides let the
 * turns feed frames to channel 0 of the media path, send progress and stop messages, and wait;
 * PlayCtrl bumps controlGen_ so a running Wait ends early. closing_ holds back callbacks and
 * messages after BeginClose.
 */
#include "recfile/file_player.h"

#include <climits>

#include "platform/lib_clock.h"
#include "platform/library_thread.h"
#include "platform/log.h"
#include "platform/window_table.h"
#include "play/play_lifetime.h"
#include "recfile/header_setup.h"

namespace kw::recfile {
namespace {

// Window message parameters are int; sizes and offsets beyond INT_MAX saturate at it.
int ClampInt(uint64_t v) {
  return v > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

}  // namespace

std::shared_ptr<FilePlayer> FilePlayer::Open(const std::string& path, OpenResult* why,
                                             const FileCallbacks& cb) {
  // The LibraryDeleter is attached before the open can fail, so the early return also releases
  // through it.
  std::shared_ptr<FilePlayer> p(new FilePlayer(path), LibraryDeleter<FilePlayer>{});
  const OpenResult r = p->reader_.Open(path);
  if (why) *why = r;
  if (r != OpenResult::kOk) return nullptr;
  p->Prepare();
  p->SetCallbacks(cb);
  // Started last, so the overlays, turns and callbacks are all in place before the first turn; the
  // thread holds a raw pointer, and Close joins it before the player goes.
  p->thread_ = std::jthread([raw = p.get()](std::stop_token st) { raw->Run(st); });
  return p;
}

FilePlayer::FilePlayer(std::string fileName)
    : fileName_(std::move(fileName)), media_(std::make_unique<MediaPath>(*this, 1, false)) {}

FilePlayer::~FilePlayer() {
  Close();
}

void FilePlayer::Prepare() {
  const RecordHeader& h = reader_.Header();
  overlays_ = std::make_unique<FileOverlays>(h);
  turns_ = std::make_unique<FileTurns>(reader_, control_, static_cast<TurnHost&>(*this));
  SetUpFromHeader(*media_, h, Context());
}

void FilePlayer::Run(std::stop_token stop) {
  MarkLibraryThread();
  MarkOwnerThread(static_cast<const MediaOwner*>(this));
  stop_ = stop;
  // The first progress message gives the file size with offset 0.
  Send(kMsgProgress, ClampInt(reader_.Size()), 0);
  while (!stop.stop_requested()) {
    {
      // A control change from here on cuts the turn's wait short.
      std::lock_guard lock(waitMu_);
      turnGen_ = controlGen_;
    }
    try {
      if (!turns_->Turn()) break;
    } catch (...) {
      LogCaught(Context(), "file playback");
      break;
    }
  }
  // The reader is closed on the playback thread, however the loop ended.
  reader_.Close();
}

void FilePlayer::SetCallbacks(const FileCallbacks& cb) {
  std::lock_guard lock(cbMu_);
  cb_ = cb;
}

FileCallbacks FilePlayer::Callbacks() const {
  std::lock_guard lock(cbMu_);
  return cb_;
}

void FilePlayer::PlayCtrl(int state, int speed, int pos) {
  // Speed and position first: a turn that sees the new state sees them too.
  control_.speed = speed;
  control_.pos = pos;
  control_.state = state;
  {
    std::lock_guard lock(waitMu_);
    // Wait compares this generation against turnGen_, so a wait running in the current turn
    // returns at once.
    ++controlGen_;
  }
  waitCv_.notify_all();
}

void FilePlayer::BeginClose() {
  closing_ = true;
  thread_.request_stop();
}

void FilePlayer::Close() {
  BeginClose();
  // A close from the playback thread itself only requests the stop, since joining would deadlock;
  // a thread never started is not joined.
  if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
  thread_.join();
}

void FilePlayer::Send(unsigned msg, int wParam, int lParam) {
  if (closing_) return;
  const int wnd = Callbacks().msgHandle;
  if (wnd != 0) SendWindowMessage(wnd, msg, wParam, lParam);
}

void FilePlayer::Progress(uint64_t offsetAfter) {
  Send(kMsgProgress, ClampInt(reader_.Size()), ClampInt(offsetAfter));
}

void FilePlayer::Stopped() {
  Send(kMsgStopped, 0, 0);
}

void FilePlayer::Handle(const RecordFrame& frame) {
  if (closing_) return;
  media_->DispatchTo(0, frame.bytes, FeedMode::kFile);
}

void FilePlayer::DecodeQuietly(const RecordFrame& frame) {
  if (closing_) return;
  media_->DispatchTo(0, frame.bytes, FeedMode::kDecodeOnly);
}

void FilePlayer::ShowAgain() {
  if (!closing_) media_->Channel(0).ShowAgain();
}

void FilePlayer::Wait(uint32_t ms) {
  std::unique_lock lock(waitMu_);
  // Ends on timeout, on a stop request through the stop token, or once PlayCtrl has bumped the
  // generation since the turn began.
  waitCv_.wait_for(lock, stop_, std::chrono::milliseconds(ms),
                   [&] { return controlGen_ != turnGen_; });
}

uint64_t FilePlayer::NowMs() const {
  return MonotonicMs();
}

void FilePlayer::FrameHook(std::span<const uint8_t> frame) {
  if (closing_) return;
  const auto head = stream::TFrameHead::Read(frame);
  if (!head) return;
  const FileCallbacks cb = Callbacks();
  // Only video and audio markers have callbacks; other frames, or an unset callback, end here.
  const auto fn = head->Flag == stream::kMarkerVideo   ? cb.video
                  : head->Flag == stream::kMarkerAudio ? cb.audio
                                                       : nullptr;
  if (!fn) return;
  const auto payload = frame.subspan(stream::FrameHeadLayout::kSize);
  try {
    // The callback gets the payload without the frame head; the const_cast meets the callback's
    // non-const pointer.
    fn(const_cast<uint8_t*>(payload.data()), static_cast<int>(payload.size()), head->Channel,
       head->IsIFrame, cb.userCustom);
  } catch (...) {
    // The application's fault; playback goes on.
    LogCaught(Context(), "file frame callback");
  }
}

bool FilePlayer::WantsRenderAfter() const {
  return Callbacks().renderAfter != nullptr;
}

void FilePlayer::RenderAfter(KwDC* dc, int) {
  if (closing_) return;
  const FileCallbacks cb = Callbacks();
  if (cb.renderAfter) cb.renderAfter(dc, 0, cb.userCustom);  // the renderer catches throws
}

void FilePlayer::BeforeDraw(int, uint64_t frameTime, media::TRender& render) {
  // The overlays are updated on every draw with the picture's time, the current speed and the
  // render height.
  render.SetTexts(overlays_->Update(frameTime, control_.speed, render.Height(), MonotonicMs()));
}

LogContext FilePlayer::Context() const {
  return LogContext{fileName_, 0};
}

}  // namespace kw::recfile
