#pragma once
// TWaveIn: captures PCM sound from an ALSA capture device in blocks of 4096 bytes and
// hands every filled block to its data handler.
//
// Opening (SetActive(true)) happens on the owner's thread: the capture device chosen by
// SetAudioDevices is opened, set to the format and prepared there, so a device that
// cannot be opened or refuses the format is reported to the caller at once (false, with
// the reason in Status() and in the library log). Then the capture thread starts: it
// reads whole blocks with blocking snd_pcm_readi calls and calls the data handler with
// each one. The ALSA buffer holds kBufferBlocks blocks, so the sound goes on being
// captured while the handler works on a block (an overrun after a longer stall is
// recovered and capture goes on).
//
// Closing (SetActive(false), SetFormat while active, the destructor) asks the thread to
// stop and joins it: the thread leaves after its current read, which on a capturing
// device returns within one block of sound; a block read after the stop was asked is
// not handed on. Then the device is closed.
//
// Threads: the owner calls SetFormat, SetActive and SetOnData from any one thread at a
// time (control_mu_ serialises them). The data handler runs on the capture thread and
// must not call SetFormat or SetActive of its own capture (the owner may be waiting for
// the thread under the control lock); such a call from the capture thread is refused.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "media/wave_out.h"

struct _snd_pcm;

namespace kw::media {

class TWaveIn {
 public:
  static constexpr std::size_t kBlockBytes = 4096;
  static constexpr std::size_t kBufferBlocks = 3;

  // One filled block (valid during the call), on the capture thread.
  using DataHandler = std::function<void(std::span<const uint8_t> block)>;

  TWaveIn();
  TWaveIn(const TWaveIn&) = delete;
  TWaveIn& operator=(const TWaveIn&) = delete;
  ~TWaveIn();

  // Takes the format as a capture uses it: the tag becomes 1 (PCM), 0 bits per sample
  // become 16, the block alignment becomes channels x bits / 8, the bytes per second
  // block alignment x samples per second, the extra size 0. An active capture is
  // closed and opened again with it.
  void SetFormat(const PcmFormat& format);
  PcmFormat Format() const;

  // Nothing happens when on equals the state asked for last (the result then tells
  // whether the capture is open as asked). true opens the capture device and starts
  // capturing: false when the device cannot be opened or refuses the format (the
  // capture stays closed, Active() stays true until SetActive(false)). false stops and
  // closes; it returns true.
  bool SetActive(bool on);
  bool Active() const;
  bool IsOpen() const;

  // The handler of the captures opened after the call.
  void SetOnData(DataHandler handler);

  // Blocks handed to the handler since the object was made.
  uint64_t Blocks() const { return blocks_.load(); }
  // "closed", "open <device>, <format>" or why the last open or read failed.
  std::string Status() const;

 private:
  bool OpenLocked();
  void CloseLocked();
  void CaptureLoop(DataHandler handler);
  bool OnCaptureThread() const;
  void SetStatus(std::string text);

  mutable std::mutex control_mu_;
  bool active_ = false;  // guarded by control_mu_
  PcmFormat format_;     // guarded by control_mu_
  DataHandler handler_;  // guarded by control_mu_
  _snd_pcm* pcm_ = nullptr;
  std::size_t blockLength_ = kBlockBytes;  // whole sample frames of one block
  std::size_t frameBytes_ = 2;
  std::vector<uint8_t> block_;  // the capture thread's block, allocated once
  std::thread thread_;
  std::atomic<std::thread::id> threadId_{};
  std::atomic<bool> stop_{false};
  std::atomic<bool> open_{false};
  std::atomic<uint64_t> blocks_{0};
  mutable std::mutex status_mu_;
  std::string status_ = "closed";
};

}  // namespace kw::media
