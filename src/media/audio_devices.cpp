/*
 * Keeps the chosen playback and capture device names in one function-local static that carries its
 * own mutex. The setter and both getters lock that mutex, and the getters return the names by
 * value, so a caller never holds a reference into the shared strings.
 */
#include "media/audio_devices.h"

#include <mutex>

namespace kw::media {
namespace {

struct Choice {
  std::mutex mu;
  std::string playback = kDefaultAudioDevice;
  std::string capture = kDefaultAudioDevice;
};

Choice& Devices() {
  // A function-local static is built on first use, and its initialisation is thread-safe.
  static Choice c;
  return c;
}

void Choose(std::string& slot, const char* name) {
  if (!name) return;
  slot = *name ? name : kDefaultAudioDevice;
}

}  // namespace

void SetAudioDevices(const char* playback, const char* capture) {
  Choice& c = Devices();
  std::lock_guard lock(c.mu);
  Choose(c.playback, playback);
  Choose(c.capture, capture);
}

std::string PlaybackDevice() {
  Choice& c = Devices();
  std::lock_guard lock(c.mu);
  return c.playback;
}

std::string CaptureDevice() {
  Choice& c = Devices();
  std::lock_guard lock(c.mu);
  return c.capture;
}

}  // namespace kw::media
