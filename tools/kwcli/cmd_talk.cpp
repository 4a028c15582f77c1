// kwcli talk: sends the sound of the capture device to the device for a number of
// seconds, over TCP or (--udp) as datagrams, and tells what went out.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include "commands.h"
#include "interrupt.h"
#include "kwsdk/kwsdk.h"
#include "remote/talk_handles.h"
#include "session.h"

namespace kwcli {
namespace {

using kw::remote::TalkError;

// The talk handle, freed on scope exit.
struct TalkHandle {
  // Zero means no talk object exists; KwNet_InitTalk fills the handle in, and the destructor frees
  // only a nonzero one, so a throw anywhere later in RunTalk still releases it.
  int handle = 0;
  ~TalkHandle() {
    if (handle) KwNet_FreeTalk(handle);
  }
};

// Maps the talk object's last error to a message and exit code. Ok, or any value the switch does
// not name, falls through to the plain "talk did not start" with CliError's default code.
CliError TalkFailed(const kw::remote::TTalk& talk, const Session& s) {
  switch (talk.LastError()) {
    case TalkError::NoCapture:
      return CliError("no sound to send: " + talk.CaptureStatus() +
                      " (kwcli captures from ALSA's \"default\" device)");
    case TalkError::ConnectFailed:
      return CliError("cannot open a talk connection to " + s.Address(), kExitCannotReach);
    case TalkError::BadAddress:
      return CliError("the device address does not fit a talk packet", kExitUsage);
    case TalkError::FamilyB:
      return CliError("family-B devices have no talk", kExitRefused);
    case TalkError::Ok:
      break;
  }
  return CliError("talk did not start");
}

}  // namespace

int RunTalk(const Options& o) {
  // The default of 0 makes a missing --seconds fail the check on the next line, the same as an
  // explicit 0 or a negative value.
  const int seconds = o.IntFlag("seconds", 0);
  if (seconds <= 0) throw CliError("talk needs --seconds N (1 or more)", kExitUsage);
  const bool udp = o.Switch("udp");
  Session s(o);
  TalkHandle talk;
  if (!KwNet_InitTalk(&talk.handle)) throw CliError("cannot make a talk object");
  // The talk object itself, for its counters and the reason of a failure.
  const std::shared_ptr<kw::remote::TTalk> object = kw::remote::TalkHandles().Find(talk.handle);
  if (!object) throw CliError("cannot make a talk object");
  // Binding the talk to the session's handle starts it, with kTalkModeUdp under --udp and mode 1
  // for TCP otherwise. On failure, the object's last error picks the message.
  if (!KwNet_SetTalk(talk.handle, s.Handle(), udp ? kw::remote::kTalkModeUdp : 1))
    throw TalkFailed(*object, s);
  const kw::media::PcmFormat f = object->CaptureFormat();
  std::printf("talking to %s over %s for %d s: %u Hz, %u ch, %u bit\n", s.Address().c_str(),
              udp ? "UDP" : "TCP", seconds, f.samplesPerSec, unsigned(f.channels),
              unsigned(f.bitsPerSample));
  // Flushing makes the header show before the loop starts waiting, even when stdout is a pipe.
  std::fflush(stdout);
  // The guard is installed only from here on, so a Ctrl-C before this point gets the default
  // signal handling.
  InterruptGuard interrupt({SIGINT, SIGTERM});
  ConnectionWatch connection(s);
  // Each tick is ten 100 ms sleeps. An interrupt ends the inner loop within about 100 ms, and that
  // partial tick still prints its line before the outer condition stops. With --seconds 3 the
  // lines are [ 1s], [ 2s] and [ 3s].
  for (int tick = 0; tick < seconds && InterruptSignal() == 0; ++tick) {
    for (int i = 0; i < 10 && InterruptSignal() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // Polling between the sleeps lets the connection watch notice a lost connection while the
      // talk runs.
      connection.Poll();
    }
    const kw::remote::TalkStats st = object->Stats();
    std::printf("[%2ds] %llu packets, %llu bytes of sound sent\n", tick + 1,
                static_cast<unsigned long long>(st.packets),
                static_cast<unsigned long long>(st.bytes));
    std::fflush(stdout);
  }
  // Rebinding to session 0 with the same mode ends the talk; its result is not checked. The totals
  // are read after this.
  KwNet_SetTalk(talk.handle, 0, udp ? kw::remote::kTalkModeUdp : 1);
  const kw::remote::TalkStats st = object->Stats();
  std::printf("sent %llu packets, %llu bytes of sound; %llu blocks dropped\n",
              static_cast<unsigned long long>(st.packets),
              static_cast<unsigned long long>(st.bytes),
              static_cast<unsigned long long>(st.dropped));
  // An interrupt exits with kExitInterrupted plus the signal number, for example plus 2 for
  // SIGINT.
  if (InterruptSignal() != 0) return kExitInterrupted + InterruptSignal();
  return kExitOk;
}

}  // namespace kwcli
