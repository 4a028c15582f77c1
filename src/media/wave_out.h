#pragma once
// TWaveOut: plays PCM sound on an ALSA playback device through eight slots of 8192
// bytes. A block that finds no free slot is dropped; the caller never waits for the
// device.
//
// Threads: the owner calls SetFormat and SetActive (opening and closing happen on its
// thread); the thread that decodes sound (receive thread, decode thread, playback
// thread) calls Write, which copies the block into the next free slot or drops it. A
// writer thread, running while the device is open, hands the queued slots to ALSA
// oldest first; the device is opened non-blocking and the writer waits on it in steps
// of at most kWaitMs, so closing stops and joins it promptly. A slot is free again as
// soon as ALSA has taken its bytes. control_mu_ serialises open and close; mu_ guards
// the slots, the counters and the status that Write, the writer and readers share.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>

struct _snd_pcm;

namespace kw::media {

// The wave format a session or a record file describes (tag 1 is PCM).
struct PcmFormat {
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t samplesPerSec = 16000;
  uint32_t avgBytesPerSec = 32000;
  uint16_t blockAlign = 2;
  uint16_t bitsPerSample = 16;
  uint16_t extraSize = 0;
  bool operator==(const PcmFormat&) const = default;
};

struct WaveOutStats {
  uint64_t opens = 0;    // successful device opens
  uint64_t queued = 0;   // blocks Write accepted
  uint64_t played = 0;   // blocks ALSA took in full
  uint64_t dropped = 0;  // blocks Write refused (closed, too long, empty, no free slot)
  uint64_t failed = 0;   // accepted blocks the device refused or closing cut short
};

class TWaveOut {
 public:
  static constexpr std::size_t kSlots = 8;
  static constexpr std::size_t kSlotBytes = 8192;
  static constexpr int kWaitMs = 100;
  // Sound ALSA buffers beyond the slots.
  static constexpr unsigned kLatencyUs = 250000;

  TWaveOut();
  TWaveOut(const TWaveOut&) = delete;
  TWaveOut& operator=(const TWaveOut&) = delete;
  ~TWaveOut();

  // Nothing happens when on equals the state asked for last. Otherwise true opens the
  // playback device chosen by SetAudioDevices (once; a missing device or a format it
  // refuses leaves the output closed, see Status) and false closes it.
  void SetActive(bool on);
  bool Active() const;
  // Stores the format; an active output is closed and opened again with it.
  void SetFormat(const PcmFormat& format);
  PcmFormat Format() const;

  // Queues one block of PCM in the format set. False (dropped) when the output is not
  // open, the block is empty or longer than kSlotBytes, or all slots are queued. Whole
  // sample frames are played; a partial frame at the end of a block is left out.
  bool Write(std::span<const uint8_t> block);

  bool IsOpen() const;
  // Blocks queued and not yet taken by the device.
  std::size_t QueuedBlocks() const;
  WaveOutStats Stats() const;
  // "closed", "open <device> ..." or why the last open or write failed.
  std::string Status() const;

 private:
  void OpenLocked();
  void CloseLocked();
  void WriterLoop();
  bool PlayBlock(std::span<const uint8_t> block);
  void SetStatus(std::string text);

  mutable std::mutex control_mu_;
  bool active_ = false;      // guarded by control_mu_
  PcmFormat format_;         // guarded by control_mu_
  _snd_pcm* pcm_ = nullptr;  // set before the writer starts, cleared after it ends
  std::size_t frameBytes_ = 2;
  std::thread writer_;

  mutable std::mutex mu_;
  std::condition_variable ready_;
  std::atomic<bool> stop_{false};
  bool open_ = false;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::array<std::size_t, kSlots> lengths_{};
  std::array<std::array<uint8_t, kSlotBytes>, kSlots> slots_{};
  WaveOutStats stats_;
  std::string status_ = "closed";
};

}  // namespace kw::media
