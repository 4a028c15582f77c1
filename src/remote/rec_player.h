#pragma once
// RecPlayer: plays one file of a record server. Its thread connects, logs in, opens the
// file (its record header sets up the decoder, the renderer and the sound output of the
// channel), starts it and asks to play at normal speed; then it reads the server's
// stream (RecStreamReader) and hands every frame to the same per-channel media path a
// live session or a file player uses (one channel, fed as file frames, decode style
// all): pictures go to the display targets, sound to the sound output. The buttons
// send play-control requests by the rules of RecPlayRequests.
//
// The position bar: its maximum is the entry's file size once frames arrive (1000
// before), its position the LastIFramePos of the latest frame (a byte offset in the
// server's file), both left alone while the user drags the bar.
//
// Threads:
// - the caller's threads: Create, the buttons, the drag members, the queries, BeginClose
//   and Close. The buttons are serialised by ctlMu_, which also orders their sends
//   against the thread's connect and close of the connection (linkReady_);
// - the player's thread (started by Create, joined by Close): connect, login, open,
//   start, the stream reads, the frame path and the progress callback, which runs with
//   no lock of the player held. Every wait of the thread ends: the connection's
//   time-outs, and Close cancels them at once.
// Close must not run on the player's thread; the player is held through a
// LibraryDeleter, so a last reference dropped on a library thread never destroys it
// there (see play_lifetime.h).
// Ownership: owns the connection, the media path and the thread; display targets are
// the caller's records.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "play/media_owner.h"
#include "play/media_path.h"
#include "recfile/file_overlays.h"
#include "remote/rec_client.h"
#include "remote/rec_play_requests.h"
#include "remote/rec_stream_reader.h"

namespace kw::remote {

struct RecPlayerSettings {
  RecServerLogin server;
  RecFileEntry entry;
  RecTimeouts timeouts;
};

struct RecPlayerStatus {
  bool connected = false;                // logged in and the file started
  RecStatus lastError = RecStatus::kOk;  // of the latest connect attempt
  int position = 0;
  int maximum = 0;
  uint64_t frames = 0;  // frames read from the stream
  uint64_t videoFrames = 0;
  uint64_t bytes = 0;  // stream bytes read
  uint64_t resyncs = 0;
  int width = 0;  // the picture size of the file's header (0 until it is open)
  int height = 0;
  int speed = 1;     // of the last request
  int lastCode = 0;  // of the last request
};

class RecPlayer final : public MediaOwner {
 public:
  static constexpr int kInitialMaximum = 1000;
  // Called on the player's thread with the bar's position and maximum after each frame.
  using ProgressFn = std::function<void(int position, int maximum)>;

  // Starts the thread, which connects and plays at once, or with connectNow false at the
  // first Play (display targets added before it see the first picture).
  static std::shared_ptr<RecPlayer> Create(RecPlayerSettings settings, ProgressFn progress = {},
                                           bool connectNow = true);
  ~RecPlayer() override;
  RecPlayer(const RecPlayer&) = delete;
  RecPlayer& operator=(const RecPlayer&) = delete;

  bool AddTarget(TxDspInfo* info) { return targets_.Add(info); }
  bool RemoveTarget(TxDspInfo* info) { return targets_.Remove(info); }
  void SetMute(bool on) { mute_ = on; }

  // The buttons. Play connects again when the connection is gone.
  void Play();
  void Pause();
  void Stop();
  void FastForward();
  void FastBackward();
  void StepForward();
  void StepBackward();
  // The position bar: while dragging, frames do not move it; DragTo asks for a seek when
  // the new position is far enough from the last one set.
  void BeginDrag() { dragging_ = true; }
  void DragTo(int position);
  void EndDrag() { dragging_ = false; }

  RecPlayerStatus Status() const;
  const RecFileEntry& Entry() const { return settings_.entry; }

  // No callback starts after BeginClose; Close also cancels the waits and joins.
  void BeginClose();
  void Close();

  // MediaOwner
  void FrameHook(std::span<const uint8_t>) override {}
  bool WantsRenderAfter() const override { return false; }
  void RenderAfter(KwDC*, int) override {}
  void BeforeDraw(int chl, uint64_t frameTime, media::TRender& render) override;
  void OnPictureSize(int, int, int) override {}
  bool WantsSound(int) const override { return !mute_; }
  bool WantsCache() const override { return false; }
  const media::TDspInfoLst& Targets() const override { return targets_; }
  LogContext Context() const override;

 private:
  RecPlayer(RecPlayerSettings settings, ProgressFn progress, bool connectNow);
  void Run(std::stop_token stop);
  // One connection: connect to stream end.
  void Session(std::stop_token stop);
  void Prepare(const recfile::RecordHeader& header);
  void OnFrame(std::span<const uint8_t> frame);
  // Sends r when the connection is up (dropped otherwise); expects ctlMu_ held.
  void SendLocked(const RecRequest& r);
  void SetLinkReady(bool ready);

  const RecPlayerSettings settings_;
  const ProgressFn progress_;
  RecClient client_;
  RecStreamReader reader_;  // the player's thread's
  media::TDspInfoLst targets_;
  std::atomic<bool> mute_{false};
  std::atomic<bool> dragging_{false};
  std::atomic<bool> closing_{false};

  mutable std::mutex ctlMu_;  // guards requests_' button state and linkReady_
  RecPlayRequests requests_;
  bool linkReady_ = false;

  // Asks the thread for a new connection (Play while disconnected).
  std::mutex wakeMu_;
  std::condition_variable_any wakeCv_;
  bool connectWanted_;  // guarded by wakeMu_

  std::atomic<bool> connected_{false};
  std::atomic<bool> inSession_{false};  // the thread is connecting or reading
  std::atomic<RecStatus> lastError_{RecStatus::kOk};
  std::atomic<int> maximum_{kInitialMaximum};
  std::atomic<uint64_t> frames_{0};
  std::atomic<uint64_t> videoFrames_{0};
  std::atomic<uint64_t> bytes_{0};
  std::atomic<uint64_t> resyncs_{0};
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};

  // The player's thread only, once started.
  std::unique_ptr<recfile::FileOverlays> overlays_;
  std::unique_ptr<MediaPath> media_;
  std::jthread thread_;  // last: stopped and joined before the members it uses go
};

}  // namespace kw::remote
