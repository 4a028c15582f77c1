// TC2Play: the three receive threads. The video and audio threads cut their
// connection's bytes into frames and hand each, with a stream frame header written in
// front of its payload, to the channel's media path; the two serialise inside the path
// (the recorder, the cache and the decoder each take their own lock), so both streams
// go into one recording whole. The command thread reads the alarm notifications.
// A thread ends when its connection is shut down or lost; a loss of the current
// session is reported to the worker, which reconnects.
#include <array>
#include <cmath>
#include <vector>

#include "famb/c2_alarm_codes.h"
#include "famb/c2_head.h"
#include "famb/c2_play.h"
#include "famb/command_cutter.h"
#include "famb/frame_assembler.h"
#include "famb/stream_reader.h"
#include "platform/lib_clock.h"
#include "platform/library_thread.h"
#include "stream/frame_head.h"

namespace kw::famb {
namespace {

// The most the command thread reads at once.
constexpr std::size_t kCommandReadSize = 1460;

// The library clock in microseconds since 1970, to the millisecond.
uint64_t LocalMicrosNow() {
  const double days = LibNow() - kUnixEpochDateTime;
  return static_cast<uint64_t>(std::llround(days * static_cast<double>(kMsPerDay))) * 1000;
}

}  // namespace

void TC2Play::ReceiveStream(TCSkt& sock, StreamKind kind, uint64_t gen) {
  MarkLibraryThread();
  MarkOwnerThread(OwnerKey());
  FrameAssembler assembler(kind, [this, kind, gen](std::span<uint8_t> frame, bool key) {
    if (Current(gen)) HandFrame(frame, key, kind);
  });
  if (ReadStream(sock, assembler) == StreamEnd::Interrupted) return;  // the session is ending
  if (Current(gen) && !Closing()) ReportLoss(gen);
}

void TC2Play::HandFrame(std::span<uint8_t> frame, bool keyFrame, StreamKind kind) {
  const std::size_t payload = frame.size() - FrameAssembler::kRoom;
  stream::TFrameHead head;
  head.Flag = kind == StreamKind::Video ? stream::kMarkerVideo : stream::kMarkerAudio;
  head.Len = static_cast<uint32_t>(stream::FrameHeadLayout::kLenOverhead + payload);
  head.Time = LocalMicrosNow();
  head.Channel = 0;
  head.IsIFrame = keyFrame ? 1 : 0;
  head.Write(frame);
  media_.Channel(0).CountBytes(static_cast<int>(payload));
  media_.Dispatch(frame);
}

void TC2Play::ReceiveCommands(uint64_t gen) {
  MarkLibraryThread();
  MarkOwnerThread(OwnerKey());
  CommandCutter cutter([this, gen](std::span<const uint8_t> packet) {
    if (!Current(gen)) return;
    if (const auto alarm = ParseAlarmNotification(packet.first(C2HeadLayout::kSize)))
      RaiseAlarm(*alarm, LibNow(), 0, 0);
  });
  std::array<uint8_t, kCommandReadSize> buf{};
  for (;;) {
    if (!cmd_.WaitReadable(-1)) return;
    const long n = cmd_.ReadOnce(buf);
    if (n < 0) break;
    cutter.Feed(std::span(buf).first(static_cast<std::size_t>(n)));
  }
  if (Current(gen) && !Closing()) ReportLoss(gen);
}

}  // namespace kw::famb
