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
#include "famb/frame_assembler.h"
#include "famb/stream_reader.h"
#include "platform/lib_clock.h"
#include "platform/library_thread.h"
#include "stream/frame_head.h"

namespace kw::famb {
namespace {

// The largest packet the command connection carries (a header and its payload).
constexpr std::size_t kCommandPacketMax = 1460;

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
  // Packets are cut by their headers, so two notifications that arrive in one read are
  // both seen; bytes that do not start a header are skipped one at a time.
  std::vector<uint8_t> pending;
  std::array<uint8_t, kCommandPacketMax> buf{};
  for (;;) {
    if (!cmd_.WaitReadable(-1)) return;
    const long n = cmd_.ReadOnce(buf);
    if (n < 0) break;
    pending.insert(pending.end(), buf.begin(), buf.begin() + n);
    std::size_t at = 0;
    while (pending.size() - at >= C2HeadLayout::kSize) {
      const auto rest = std::span(pending).subspan(at);
      if (!TC2Head::HasMagics(rest)) {
        ++at;
        continue;
      }
      const auto head = TC2Head::Parse(rest);
      const std::size_t total =
          C2HeadLayout::kSize + std::min<std::size_t>(head->length, kCommandPacketMax);
      if (rest.size() < total) break;
      at += total;
      if (!Current(gen)) continue;
      if (const auto alarm = ParseAlarmNotification(rest.first(C2HeadLayout::kSize)))
        RaiseAlarm(*alarm, LibNow(), 0, 0);
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
  }
  if (Current(gen) && !Closing()) ReportLoss(gen);
}

}  // namespace kw::famb
