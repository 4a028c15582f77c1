/*
 * The wait has no timeout, so only the cancel event or a failed read ends the loop. A zero-byte
 * read is waited on again.
 */
#include "famb/stream_reader.h"

#include <vector>

namespace kw::famb {

StreamEnd ReadStream(TCSkt& sock, FrameAssembler& assembler) {
  std::vector<uint8_t> buf(kStreamReadSize);
  for (;;) {
    if (!sock.WaitReadable(-1)) return StreamEnd::Interrupted;
    const long n = sock.ReadOnce(buf);
    if (n < 0) return StreamEnd::Closed;
    if (n > 0) assembler.Feed(std::span(buf).first(static_cast<std::size_t>(n)));
  }
}

}  // namespace kw::famb
