#pragma once
// FilePlayer: plays one record file into the caller's windows. It reads the file on a
// playback thread of its own, follows the play-control state (file_turns.h), and hands
// every frame it handles to the same media path a live session uses (one channel, fed in
// FeedMode::kFile: decoder, overlays, renderer, sound output). Progress messages go to
// the message window by send (the window procedure runs on the playback thread).
//
// Threads:
// - the caller's threads: the setters, PlayCtrl, State, BeginClose and Close;
// - the playback thread (started by Open, joined by Close): the turns, the frame and
//   render-after callbacks and the window procedure of the messages, all with no lock of
//   the player held. Its waits end at once when the player closes.
// Close must not run on the playback thread (it would join itself): the exported close
// routes a close from a callback to the teardown thread (play_lifetime.h), and the
// player is held through a LibraryDeleter, so its last reference dropped on a library
// thread never destroys it there either.
// Ownership: owns the reader, the media path and the thread; the display targets are
// the caller's records.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "kwsdk/kwsdk.h"
#include "play/media_owner.h"
#include "play/media_path.h"
#include "recfile/file_overlays.h"
#include "recfile/file_turns.h"
#include "recfile/record_reader.h"

namespace kw::recfile {

// The callbacks and message window of KwFile_SetCallBack, replaced as a whole.
struct FileCallbacks {
  TOnFile_VideoData video = nullptr;
  TOnFile_AudioData audio = nullptr;
  TOnFile_RenderAfter renderAfter = nullptr;
  int userCustom = 0;
  int msgHandle = 0;
};

class FilePlayer final : public MediaOwner, private TurnHost {
 public:
  static constexpr unsigned kMsgProgress = 0x2B72;
  static constexpr unsigned kMsgStopped = 0x2B73;

  // Opens path and starts playing it, with cb set before the first turn; null (why tells
  // the reason) when the file is missing, holds no frame or cannot be opened.
  static std::shared_ptr<FilePlayer> Open(const std::string& path, OpenResult* why = nullptr,
                                          const FileCallbacks& cb = {});
  ~FilePlayer() override;
  FilePlayer(const FilePlayer&) = delete;
  FilePlayer& operator=(const FilePlayer&) = delete;

  void SetCallbacks(const FileCallbacks& cb);
  bool AddTarget(TxDspInfo* info) { return targets_.Add(info); }
  bool RemoveTarget(TxDspInfo* info) { return targets_.Remove(info); }
  void SetMute(bool on) { mute_ = on; }
  void SetExactStep(bool on) { control_.exactStep = on; }
  // Stores the state, speed and drag position; the thread acts at its next turn.
  void PlayCtrl(int state, int speed, int pos);
  int State() const { return control_.state; }
  const std::string& FileName() const { return fileName_; }

  // No callback starts after BeginClose; Close also stops and joins the thread.
  void BeginClose();
  void Close();

  // MediaOwner
  void FrameHook(std::span<const uint8_t> frame) override;
  bool WantsRenderAfter() const override;
  void RenderAfter(KwDC* dc, int chl) override;
  void BeforeDraw(int chl, uint64_t frameTime, media::TRender& render) override;
  void OnPictureSize(int, int, int) override {}
  bool WantsSound(int) const override { return !mute_; }
  bool WantsCache() const override { return false; }
  const media::TDspInfoLst& Targets() const override { return targets_; }
  LogContext Context() const override;

 private:
  explicit FilePlayer(std::string fileName);
  // Sets the decoder, renderer and sound output up from the file's header.
  void Prepare();
  void Run(std::stop_token stop);
  FileCallbacks Callbacks() const;
  void Send(unsigned msg, int wParam, int lParam);

  // TurnHost
  void Progress(uint64_t offsetAfter) override;
  void Stopped() override;
  void Handle(const RecordFrame& frame) override;
  void DecodeQuietly(const RecordFrame& frame) override;
  void ShowAgain() override;
  void Wait(uint32_t ms) override;
  bool Muted() const override { return mute_; }
  uint64_t NowMs() const override;

  const std::string fileName_;
  RecordReader reader_;  // the playback thread's once started
  PlayControl control_;
  media::TDspInfoLst targets_;
  std::atomic<bool> mute_{false};
  std::atomic<bool> closing_{false};

  mutable std::mutex cbMu_;  // guards cb_ (copied out before a callback runs)
  FileCallbacks cb_;

  // Wakes the thread's waits on a control change; the stop token ends them too.
  std::mutex waitMu_;
  std::condition_variable_any waitCv_;
  uint64_t controlGen_ = 0;  // guarded by waitMu_
  uint64_t turnGen_ = 0;     // guarded by waitMu_: controlGen_ when the turn began
  std::stop_token stop_;     // the playback thread's

  // Playback thread only, once started.
  std::unique_ptr<FileOverlays> overlays_;
  std::unique_ptr<FileTurns> turns_;

  std::unique_ptr<MediaPath> media_;
  std::jthread thread_;  // last: stopped and joined before the members it uses go
};

}  // namespace kw::recfile
