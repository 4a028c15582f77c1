#pragma once
// Sets a player's channel up from a record file's header: decode style all, the decoders
// for its video type and audio codec, the renderer at its picture size, and the sound
// output with the PCM format of its audio block. The file player and the remote player
// both set their one channel up this way.
#include "platform/log.h"
#include "play/media_path.h"
#include "recfile/record_header.h"

namespace kw::recfile {

// Channel 0 of media for the file header h; log says where a problem is reported.
void SetUpFromHeader(MediaPath& media, const RecordHeader& h, const LogContext& log);

}  // namespace kw::recfile
