#pragma once
// One operation on a family-B device's parameter connection (the device port + 1):
// opened for the operation, used for its request sequence, closed when the object goes.
//
// Every send and read waits at most 5000 ms. Replies are taken as they come (their
// magics are not checked). A reply's payload is read as far as it announces: into the
// caller's area up to its size, and any excess is read and dropped, so the next reply
// on the connection is read from its start. A reply that announces more than 1 MiB is
// not believed and ends the operation.
//
// Threads: one, the caller's. Ownership: owns its socket; the cancel event is borrowed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "famb/c2_commands.h"
#include "famb/c2_param_head.h"
#include "famb/c2_payloads.h"
#include "famb/tcskt.h"

namespace kw::famb {

struct ParamTarget {
  std::string host;
  uint16_t devicePort = 0;  // the device port; the parameter connection is the next one
  std::string user;
  std::string password;
};

// What a request got back: the reply header and how many payload bytes reached the
// caller's area.
struct ParamResult {
  ParamReply reply;
  std::size_t filled = 0;
  bool Succeeded() const { return reply.status == 0; }
};

class ParamLink {
 public:
  static constexpr std::size_t kMaxPayload = 1 << 20;

  ParamLink(ParamTarget target, const platform::WakeEvent* cancel);

  // Connects within 5000 ms; false when the device does not accept the connection.
  bool Open();

  // A read request (direction 0, no payload); the reply's payload goes into dst.
  std::optional<ParamResult> Read(ParamCommand command, std::span<uint8_t> dst,
                                  uint16_t parameter = 0);
  // A write request with its payload; when the reply announces a payload, it is read
  // into readBack (which may be the payload's own bytes).
  std::optional<ParamResult> Write(ParamCommand command, std::span<const uint8_t> payload,
                                   std::span<uint8_t> readBack, uint16_t parameter = 0);
  // A request without payload in the given direction (reboot, factory settings, store);
  // its reply header is read.
  std::optional<ParamResult> Command(ParamCommand command, ParamDirection direction);

  // At connect: reads the stream information (102) and starts the transmission (120) by
  // sending back the device's reply header with the command, direction and length
  // changed. The picture size is 0 x 0 when the information did not arrive.
  StreamInfo StartStreams(uint32_t session);

 private:
  std::optional<ParamResult> Request(const ParamHeadBytes& head, std::span<const uint8_t> payload,
                                     std::span<uint8_t> dst);
  std::optional<ParamResult> ReadReply(ParamHeadBytes& head, std::span<uint8_t> dst);
  bool Drop(std::size_t bytes);
  TC2ParamHead Head(ParamCommand command, ParamDirection direction, uint16_t parameter,
                    uint32_t length) const;

  ParamTarget target_;
  TCSkt sock_;
};

}  // namespace kw::famb
