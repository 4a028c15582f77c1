#pragma once
// The ALSA PCM device names that sound outputs and captures open: "default" until the
// application chooses others. Outputs and captures read the name when they open, so a
// choice applies to those opened after it. Any thread may call these; one process-wide
// mutex guards both names.
#include <string>

namespace kw::media {

inline constexpr const char* kDefaultAudioDevice = "default";

// A null name keeps the current choice; an empty one returns to "default".
void SetAudioDevices(const char* playback, const char* capture);
std::string PlaybackDevice();
std::string CaptureDevice();

}  // namespace kw::media
