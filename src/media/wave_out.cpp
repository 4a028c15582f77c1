/*
 * Plays PCM blocks through an ALSA playback device. Write copies each block into a fixed ring of
 * kSlots slots and wakes the writer thread, which plays the oldest slot and then frees it. mu_
 * guards the ring, open_, stop_, statistics and status; control_mu_ serialises opening and
 * closing, which run on the caller's thread. A block is accepted only while the output is open,
 * and closing stops the writer, discards the device buffer and counts blocks still queued as
 * failed.
 */
#include "media/wave_out.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "media/alsa_pcm.h"
#include "media/audio_devices.h"
#include "platform/log.h"

namespace kw::media {
namespace {

// Starts playing once half the buffer is queued, so short bursts are heard too.
void LowerStartThreshold(snd_pcm_t* pcm) {
  // Example: a 4800-frame buffer starts playback at 2400 frames; if any query or setting fails,
  // the device keeps its default threshold.
  snd_pcm_uframes_t buffer = 0, period = 0;
  if (snd_pcm_get_params(pcm, &buffer, &period) < 0 || buffer < 2) return;
  snd_pcm_sw_params_t* sw = nullptr;
  if (snd_pcm_sw_params_malloc(&sw) < 0) return;
  if (snd_pcm_sw_params_current(pcm, sw) >= 0 &&
      snd_pcm_sw_params_set_start_threshold(pcm, sw, buffer / 2) >= 0)
    snd_pcm_sw_params(pcm, sw);
  snd_pcm_sw_params_free(sw);
}

}  // namespace

TWaveOut::TWaveOut() = default;

TWaveOut::~TWaveOut() {
  std::lock_guard control(control_mu_);
  CloseLocked();
}

void TWaveOut::SetActive(bool on) {
  std::lock_guard control(control_mu_);
  // Repeated calls with the same state do nothing.
  if (on == active_) return;
  active_ = on;
  if (on)
    OpenLocked();
  else
    CloseLocked();
}

bool TWaveOut::Active() const {
  std::lock_guard control(control_mu_);
  return active_;
}

void TWaveOut::SetFormat(const PcmFormat& format) {
  std::lock_guard control(control_mu_);
  if (active_) CloseLocked();
  // Stored as given, without normalising; an unsupported format shows in Status at the next open.
  format_ = format;
  if (active_) OpenLocked();
}

PcmFormat TWaveOut::Format() const {
  std::lock_guard control(control_mu_);
  return format_;
}

bool TWaveOut::Write(std::span<const uint8_t> block) {
  {
    std::lock_guard lock(mu_);
    // A closed output, an empty or oversized block and a full ring are refused at once and counted
    // as dropped instead of waiting.
    if (!open_ || block.empty() || block.size() > kSlotBytes || count_ == kSlots) {
      ++stats_.dropped;
      return false;
    }
    // The next free slot after the queued ones, wrapping: with head_ at kSlots - 1 and one block
    // queued, the new block goes to slot 0.
    const std::size_t slot = (head_ + count_) % kSlots;
    std::memcpy(slots_[slot].data(), block.data(), block.size());
    lengths_[slot] = block.size();
    ++count_;
    ++stats_.queued;
  }
  // Notified after the lock is released, so the writer can take it at once.
  ready_.notify_one();
  return true;
}

bool TWaveOut::IsOpen() const {
  std::lock_guard lock(mu_);
  return open_;
}

std::size_t TWaveOut::QueuedBlocks() const {
  std::lock_guard lock(mu_);
  return count_;
}

WaveOutStats TWaveOut::Stats() const {
  std::lock_guard lock(mu_);
  return stats_;
}

std::string TWaveOut::Status() const {
  std::lock_guard lock(mu_);
  return status_;
}

void TWaveOut::SetStatus(std::string text) {
  std::lock_guard lock(mu_);
  status_ = std::move(text);
}

void TWaveOut::OpenLocked() {
  if (pcm_) return;
  const std::string name = PlaybackDevice();
  AlsaPcm alsa{};
  if (!ToAlsa(format_, alsa)) {
    SetStatus("closed: unsupported PCM format (tag " + std::to_string(format_.tag) + ", " +
              DescribeFormat(format_) + ")");
    return;
  }
  snd_pcm_t* pcm = nullptr;
  QuietAlsaOnce();
  // The device stays non-blocking: PlayBlock waits with snd_pcm_wait instead, so it can notice
  // stop_ between writes.
  int r = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (r < 0) {
    SetStatus("closed: cannot open playback device \"" + name + "\": " + snd_strerror(r));
    return;
  }
  r = snd_pcm_set_params(pcm, alsa.format, SND_PCM_ACCESS_RW_INTERLEAVED, format_.channels,
                         format_.samplesPerSec, 1, kLatencyUs);
  if (r < 0) {
    snd_pcm_close(pcm);
    SetStatus("closed: playback device \"" + name + "\" refuses " + DescribeFormat(format_) + ": " +
              snd_strerror(r));
    return;
  }
  LowerStartThreshold(pcm);
  pcm_ = pcm;
  frameBytes_ = alsa.frameBytes;
  {
    // Reset under mu_ because Write and the writer thread read these fields.
    std::lock_guard lock(mu_);
    head_ = 0;
    count_ = 0;
    stop_ = false;
    open_ = true;
    ++stats_.opens;
    status_ = "open " + name + ", " + DescribeFormat(format_);
  }
  try {
    writer_ = std::thread(&TWaveOut::WriterLoop, this);
  } catch (const std::system_error& e) {
    LogCaught({}, LogText({"sound output ", name}));
    {
      std::lock_guard lock(mu_);
      open_ = false;
    }
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
    SetStatus(std::string("closed: no writer thread: ") + e.what());
  }
}

void TWaveOut::CloseLocked() {
  if (!pcm_) return;
  {
    std::lock_guard lock(mu_);
    // open_ false makes Write refuse new blocks; stop_ ends the writer's wait and PlayBlock's
    // loop.
    open_ = false;
    stop_ = true;
  }
  ready_.notify_all();
  if (writer_.joinable()) writer_.join();
  snd_pcm_drop(pcm_);
  snd_pcm_close(pcm_);
  pcm_ = nullptr;
  std::lock_guard lock(mu_);
  // Blocks still queued are never played and count as failed.
  stats_.failed += count_;
  head_ = 0;
  count_ = 0;
  status_ = "closed";
}

void TWaveOut::WriterLoop() {
  std::unique_lock lock(mu_);
  for (;;) {
    ready_.wait(lock, [this] { return stop_ || count_ > 0; });
    if (stop_) return;
    const std::size_t slot = head_;
    const std::span<const uint8_t> block(slots_[slot].data(), lengths_[slot]);
    lock.unlock();
    // Write never touches a queued slot, so the block is read without the lock.
    const bool played = PlayBlock(block);
    lock.lock();
    head_ = (head_ + 1) % kSlots;
    --count_;
    ++(played ? stats_.played : stats_.failed);
  }
}

bool TWaveOut::PlayBlock(std::span<const uint8_t> block) {
  auto pcm = static_cast<snd_pcm_t*>(pcm_);
  const uint8_t* p = block.data();
  // Bytes after the last whole frame are not played.
  snd_pcm_uframes_t left = block.size() / frameBytes_;
  int errors = 0;
  while (left > 0) {
    // Checked before each write, so closing interrupts a long block.
    if (stop_) return false;
    const snd_pcm_sframes_t r = snd_pcm_writei(pcm, p, left);
    if (r > 0) {
      p += static_cast<std::size_t>(r) * frameBytes_;
      left -= static_cast<snd_pcm_uframes_t>(r);
      continue;
    }
    if (r == 0 || r == -EAGAIN) {
      snd_pcm_wait(pcm, kWaitMs);
      continue;
    }
    // An underrun or a suspend is recovered; a device that keeps failing loses the block.
    const int err = static_cast<int>(r);
    // A fourth failure in one block, or a failed recovery, loses the block; the next block starts
    // with a fresh count.
    if (++errors > 3 || snd_pcm_recover(pcm, err, 1) < 0) {
      SetStatus(std::string("open, but the device refused sound: ") + snd_strerror(err));
      return false;
    }
  }
  return true;
}

}  // namespace kw::media
