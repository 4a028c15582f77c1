#pragma once
// The loop of a family-B video or audio receive thread: wait for bytes, read what is
// there (up to 64 KiB), hand it to the connection's frame assembler; until the
// connection is shut down, lost or its wait interrupted.
//
// Threads: the connection's receive thread; the assembler's sink runs on it.
#include <cstddef>

#include "famb/frame_assembler.h"
#include "famb/tcskt.h"

namespace kw::famb {

inline constexpr std::size_t kStreamReadSize = 64 * 1024;

enum class StreamEnd {
  Interrupted,  // the socket's cancel event ended the wait: the session is going away
  Closed,       // the peer closed the connection, it failed, or it was shut down
};

StreamEnd ReadStream(TCSkt& sock, FrameAssembler& assembler);

}  // namespace kw::famb
