/*
 * Runs ALSA sound capture for TWaveIn. The owner's thread opens, configures and prepares the
 * device under control_mu_, then starts CaptureLoop, which fills block_ with whole sample frames
 * and passes each block to a handler copied at open time. Closing sets stop_, joins the thread and
 * only then drops and closes the device, so the handle is not closed while a read still uses it.
 * status_ is written from both threads under its own mutex, apart from control_mu_.
 */
#include "media/wave_in.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "media/alsa_pcm.h"
#include "media/audio_devices.h"
#include "platform/log.h"

namespace kw::media {
namespace {

// The format as the capture uses it (see SetFormat).
PcmFormat Normalised(PcmFormat f) {
  // Example: 2 channels at 8000 Hz with 0 bits give 16 bits, blockAlign 4 and 32000 bytes per
  // second.
  f.tag = 1;
  if (f.bitsPerSample == 0) f.bitsPerSample = 16;
  f.blockAlign = static_cast<uint16_t>(f.channels * f.bitsPerSample / 8);
  f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
  f.extraSize = 0;
  return f;
}

// Microseconds of sound in n bytes of the format (at least 1 ms).
unsigned DurationUs(const PcmFormat& f, std::size_t n) {
  if (f.avgBytesPerSec == 0) return 1000;
  const uint64_t us = static_cast<uint64_t>(n) * 1000000u / f.avgBytesPerSec;
  // Example: three 4096-byte blocks at 32000 bytes per second give 384000 us; results are kept
  // between 1 ms and 10 s.
  return static_cast<unsigned>(std::clamp<uint64_t>(us, 1000, 10000000));
}

}  // namespace

TWaveIn::TWaveIn() : block_(kBlockBytes) {}

TWaveIn::~TWaveIn() {
  std::lock_guard control(control_mu_);
  CloseLocked();
}

bool TWaveIn::OnCaptureThread() const {
  return threadId_.load() == std::this_thread::get_id();
}

void TWaveIn::SetFormat(const PcmFormat& format) {
  // Closing joins the capture thread, which cannot join itself, while the owner may hold
  // control_mu_ waiting for that thread.
  if (OnCaptureThread()) {
    Log(LogLevel::Error, {}, "sound capture: its format cannot change from its own thread");
    return;
  }
  std::lock_guard control(control_mu_);
  if (active_) CloseLocked();
  format_ = Normalised(format);
  if (active_) OpenLocked();
}

PcmFormat TWaveIn::Format() const {
  std::lock_guard control(control_mu_);
  return format_;
}

bool TWaveIn::SetActive(bool on) {
  if (OnCaptureThread()) {
    Log(LogLevel::Error, {}, "sound capture: cannot be switched from its own thread");
    return false;
  }
  std::lock_guard control(control_mu_);
  // A repeated true reports whether the earlier open succeeded; a repeated false is true while the
  // device is closed.
  if (on == active_) return on == open_.load();
  active_ = on;
  if (on) return OpenLocked();
  CloseLocked();
  return true;
}

bool TWaveIn::Active() const {
  std::lock_guard control(control_mu_);
  return active_;
}

bool TWaveIn::IsOpen() const {
  return open_.load();
}

void TWaveIn::SetOnData(DataHandler handler) {
  std::lock_guard control(control_mu_);
  handler_ = std::move(handler);
}

std::string TWaveIn::Status() const {
  std::lock_guard lock(status_mu_);
  return status_;
}

void TWaveIn::SetStatus(std::string text) {
  std::lock_guard lock(status_mu_);
  status_ = std::move(text);
}

bool TWaveIn::OpenLocked() {
  if (pcm_) return true;
  const std::string name = CaptureDevice();
  auto fail = [&](std::string why) {
    Log(LogLevel::Warning, {}, LogText({"sound capture: ", why}));
    SetStatus("closed: " + std::move(why));
    return false;
  };
  AlsaPcm alsa{};
  if (!ToAlsa(format_, alsa))
    return fail("unsupported PCM format (" + DescribeFormat(format_) + ")");
  QuietAlsaOnce();
  snd_pcm_t* pcm = nullptr;
  // Opened non-blocking so that a device another program holds fails at once instead of
  // blocking the caller; the reads are blocking (see below).
  int r = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (r < 0) return fail("cannot open capture device \"" + name + "\": " + snd_strerror(r));
  // Rounded down to whole frames so a read never splits a frame: with 6-byte frames a block is 682
  // frames, 4092 bytes.
  const std::size_t blockLength = kBlockBytes / alsa.frameBytes * alsa.frameBytes;
  r = snd_pcm_set_params(pcm, alsa.format, SND_PCM_ACCESS_RW_INTERLEAVED, format_.channels,
                         format_.samplesPerSec, 1,
                         DurationUs(format_, kBufferBlocks * blockLength));
  // Back to blocking mode, so each snd_pcm_readi waits for sound instead of returning -EAGAIN.
  if (r >= 0) r = snd_pcm_nonblock(pcm, 0);
  if (r >= 0) r = snd_pcm_prepare(pcm);
  if (r < 0) {
    snd_pcm_close(pcm);
    return fail("capture device \"" + name + "\" refuses " + DescribeFormat(format_) + ": " +
                snd_strerror(r));
  }
  // Set before the thread starts, because CaptureLoop reads these fields without taking a lock.
  pcm_ = pcm;
  frameBytes_ = alsa.frameBytes;
  blockLength_ = blockLength;
  stop_ = false;
  open_ = true;
  SetStatus("open " + name + ", " + DescribeFormat(format_));
  try {
    // The handler is copied here, so SetOnData changes only later opens.
    thread_ = std::thread(&TWaveIn::CaptureLoop, this, handler_);
  } catch (const std::system_error& e) {
    // Undoes the open so pcm_ and open_ describe a closed capture again; active_ stays true.
    open_ = false;
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
    return fail(std::string("no capture thread: ") + e.what());
  }
  return true;
}

void TWaveIn::CloseLocked() {
  if (!pcm_) return;
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  threadId_ = std::thread::id();
  snd_pcm_drop(pcm_);
  snd_pcm_close(pcm_);
  pcm_ = nullptr;
  open_ = false;
  SetStatus("closed");
}

void TWaveIn::CaptureLoop(DataHandler handler) {
  threadId_ = std::this_thread::get_id();
  auto pcm = static_cast<snd_pcm_t*>(pcm_);
  while (!stop_) {
    // One whole block: a read may return fewer frames than asked (a signal, a resumed
    // device), so it goes on until the block is full.
    std::size_t got = 0;
    // Counted per block: a fourth failure in one block, or a failed recovery, ends the thread
    // while the device stays open until closed.
    int errors = 0;
    while (got < blockLength_ && !stop_) {
      const snd_pcm_sframes_t r =
          snd_pcm_readi(pcm, block_.data() + got, (blockLength_ - got) / frameBytes_);
      if (r > 0) {
        got += static_cast<std::size_t>(r) * frameBytes_;
        continue;
      }
      if (r == -EAGAIN || r == 0) continue;
      // An overrun or a suspend is recovered; a device that keeps failing ends capture.
      const int err = static_cast<int>(r);
      if (++errors > 3 || snd_pcm_recover(pcm, err, 1) < 0) {
        SetStatus(std::string("open, but the device stopped capturing: ") + snd_strerror(err));
        Log(LogLevel::Warning, {}, LogText({"sound capture failed: ", snd_strerror(err)}));
        return;
      }
    }
    // A stop asked during the reads discards the block, full or partial.
    if (stop_) return;
    if (handler) {
      try {
        handler(std::span<const uint8_t>(block_.data(), blockLength_));
      } catch (...) {
        // A throwing handler is logged and capture goes on with the next block.
        LogCaught({}, "sound capture handler");
      }
    }
    // Counted for each filled block, whether or not a handler is set.
    ++blocks_;
  }
}

}  // namespace kw::media
