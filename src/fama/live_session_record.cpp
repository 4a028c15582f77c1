// LiveSession: local recording. Each channel has a ChannelRecorder in its media path's
// recorder slot; the starts and stops here check the session's state and settings,
// make the recording's plan (folders, the file header from the channel's records) and
// hand it on. A connection lost while AutoReConn is on only suspends the recordings:
// they go on in new files once the stream is back.
#include "fama/live_session.h"
#include "fama/records/audio_cfg.h"
#include "fama/records/catalogue.h"
#include "fama/records/dev_info.h"
#include "fama/records/video_cfg.h"
#include "platform/library_thread.h"

namespace kw::fama {

recfile::RecordingPlan LiveSession::RecordingPlanFor(int chl, bool alarm) const {
  using L = recfile::RecordHeaderLayout;
  recfile::RecordingPlan plan;
  plan.folder = alarm ? Path_Alm.Get() : Path_Nml.Get();
  if (RecDeviceFolder) plan.device = DevIP.Get() + "_" + std::to_string(DataPort.load());
  plan.channel = chl;
  plan.log = Context();
  auto& h = plan.header;
  h.SetI32(L::kDevType, DevType);
  std::array<uint8_t, rec::DevInfo::kSize> devInfo{};
  CfgImage.Read(rec::ImageOffset(rec::RecordId::DevInfo), devInfo);
  std::copy_n(devInfo.begin() + rec::DevInfo::kName, L::kDevNameSize,
              h.bytes().begin() + L::kDevName);
  h.SetText(L::kDevAddress, L::kDevAddressSize, DevIP.Get());
  h.SetI32(L::kOne1, 1);
  h.SetI32(L::kOne2, 1);
  static_assert(rec::VideoCfg::kSize >= L::kVideoCfgFrom + L::kVideoBlockSize);
  static_assert(rec::AudioCfg::kSize >= L::kAudioCfgFrom + L::kAudioBlockSize);
  std::array<uint8_t, rec::VideoCfg::kSize> video{};
  std::array<uint8_t, rec::AudioCfg::kSize> audio{};
  CfgImage.Read(rec::ImageOffset(rec::RecordId::VideoCfg, chl), video);
  CfgImage.Read(rec::ImageOffset(rec::RecordId::AudioCfg, chl), audio);
  std::copy_n(video.begin() + L::kVideoCfgFrom, L::kVideoBlockSize,
              h.bytes().begin() + L::kVideoBlock);
  std::copy_n(audio.begin() + L::kAudioCfgFrom, L::kAudioBlockSize,
              h.bytes().begin() + L::kAudioBlock);
  return plan;
}

bool LiveSession::ChannelStreams(int chl) const {
  return chl >= 0 && chl < 32 && (VideoChlMask.load() & (1u << chl)) != 0;
}

recfile::NormalOptions LiveSession::NormalRecordOptions() const {
  return {Rec_NmlTimeLen.load(), LoseFrameRec.load()};
}

template <class Op>
bool LiveSession::ForRecordChannels(int chl, Op&& op) {
  if (chl == -1) {
    const int n = DevInfoChannels();
    for (int i = 0; i < n; ++i) op(*recorders_[static_cast<std::size_t>(i)], i);
    return true;
  }
  if (chl < 0 || chl >= channels_) return false;
  return op(*recorders_[static_cast<std::size_t>(chl)], chl);
}

bool LiveSession::StartNmlRec(int chl) {
  if (!IsConnect || Path_Nml.Get().empty()) return false;
  return ForRecordChannels(chl, [&](recfile::ChannelRecorder& r, int i) {
    if (r.IsNormal()) return false;
    return r.StartNormal(RecordingPlanFor(i, false), NormalRecordOptions());
  });
}

// A stop waits for the file to be on disk, except on the library's own threads, which
// never wait for a disk.
bool LiveSession::StopNmlRec(int chl) {
  const bool wait = !OnLibraryThread();
  return ForRecordChannels(chl, [wait](recfile::ChannelRecorder& r, int) {
    r.StopNormal(wait);
    return true;
  });
}

bool LiveSession::StartAlmRec(int chl) {
  if (!IsConnect || chl < 0 || chl >= channels_ || chl >= 32) return false;
  if (!ChannelStreams(chl)) return false;
  auto& r = *recorders_[static_cast<std::size_t>(chl)];
  // A running alarm recording is extended even when the folder was cleared since.
  if (!r.IsAlarm() && Path_Alm.Get().empty()) return false;
  return r.StartAlarm(RecordingPlanFor(chl, true), Rec_AlmTimeLen.load(),
                      Rec_AlmPrevTimeLen.load() > 0);
}

bool LiveSession::StopAlmRec(int chl) {
  const bool wait = !OnLibraryThread();
  return ForRecordChannels(chl, [wait](recfile::ChannelRecorder& r, int) {
    r.StopAlarm(wait);
    return true;
  });
}

bool LiveSession::IsNmlRec(int chl) {
  if (chl == -1) {
    bool any = false;
    ForRecordChannels(-1,
                      [&](recfile::ChannelRecorder& r, int) { return any = any || r.IsNormal(); });
    return any;
  }
  return chl >= 0 && chl < channels_ && recorders_[static_cast<std::size_t>(chl)]->IsNormal();
}

bool LiveSession::IsAlmRec(int chl) {
  if (chl == -1) {
    bool any = false;
    ForRecordChannels(-1,
                      [&](recfile::ChannelRecorder& r, int) { return any = any || r.IsAlarm(); });
    return any;
  }
  return chl >= 0 && chl < channels_ && recorders_[static_cast<std::size_t>(chl)]->IsAlarm();
}

void LiveSession::SuspendRecording() {
  for (auto& r : recorders_) r->Suspend();
}

}  // namespace kw::fama
