/*
 * Every request goes through Request: it sends the header Head builds from the target's
 * credentials, then any payload, and ReadReply then takes the reply header and its payload.
 * ReadReply fills the caller's area up to its size, and Drop reads the announced excess in
 * 4096-byte pieces so that the next read starts at a reply header. A failed send, a timeout or an
 * announced length above kMaxPayload gives no result.
 */
#include "famb/param_link.h"

#include <algorithm>
#include <array>

namespace kw::famb {

ParamLink::ParamLink(ParamTarget target, const platform::WakeEvent* cancel)
    : target_(std::move(target)), sock_(cancel) {}

bool ParamLink::Open() {
  // Port 0 has no parameter connection, and 0xFFFF plus 1 would wrap to port 0 in the uint16_t
  // cast.
  if (target_.devicePort == 0 || target_.devicePort == 0xFFFF) return false;
  return sock_.OpenWait(target_.host, static_cast<uint16_t>(target_.devicePort + 1),
                        kExchangeTimeoutMs) == platform::ConnectResult::Connected;
}

TC2ParamHead ParamLink::Head(ParamCommand command, ParamDirection direction, uint16_t parameter,
                             uint32_t length) const {
  TC2ParamHead h;
  h.user = target_.user;
  h.password = target_.password;
  h.command = Code(command);
  h.direction = direction;
  h.parameter = parameter;
  h.length = length;
  return h;
}

std::optional<ParamResult> ParamLink::Read(ParamCommand command, std::span<uint8_t> dst,
                                           uint16_t parameter) {
  return Request(Head(command, ParamDirection::Read, parameter, 0).Build(), {}, dst);
}

std::optional<ParamResult> ParamLink::Write(ParamCommand command, std::span<const uint8_t> payload,
                                            std::span<uint8_t> readBack, uint16_t parameter) {
  const auto head =
      Head(command, ParamDirection::Write, parameter, static_cast<uint32_t>(payload.size()));
  return Request(head.Build(), payload, readBack);
}

std::optional<ParamResult> ParamLink::Command(ParamCommand command, ParamDirection direction) {
  return Request(Head(command, direction, 0, 0).Build(), {}, {});
}

std::optional<ParamResult> ParamLink::Request(const ParamHeadBytes& head,
                                              std::span<const uint8_t> payload,
                                              std::span<uint8_t> dst) {
  // SendAll returns 0 on any failure, so a count below the header size ends the request before
  // anything is read.
  if (sock_.SendAll(head, kExchangeTimeoutMs) != head.size()) return std::nullopt;
  if (!payload.empty() && sock_.SendAll(payload, kExchangeTimeoutMs) != payload.size())
    return std::nullopt;
  ParamHeadBytes reply{};
  // The reply gets its own header buffer; the request's header is const here.
  return ReadReply(reply, dst);
}

std::optional<ParamResult> ParamLink::ReadReply(ParamHeadBytes& head, std::span<uint8_t> dst) {
  if (!sock_.WaitReadable(kExchangeTimeoutMs) || !sock_.RecvExact(head, kExchangeTimeoutMs))
    return std::nullopt;
  ParamResult r;
  r.reply = ParamReply::Parse(head);
  // This check comes before any payload byte is read, so an oversized reply is neither taken nor
  // drained.
  if (r.reply.length > kMaxPayload) return std::nullopt;
  // For example, a reply announcing 300 bytes into a 256-byte dst fills all 256, and Drop reads
  // and discards the other 44.
  const std::size_t take = std::min<std::size_t>(r.reply.length, dst.size());
  if (!sock_.RecvExact(dst.first(take), kExchangeTimeoutMs)) return std::nullopt;
  r.filled = take;
  // reply.length - take is 0 whenever dst was large enough, and Drop then reads nothing.
  if (!Drop(r.reply.length - take)) return std::nullopt;
  return r;
}

bool ParamLink::Drop(std::size_t bytes) {
  std::array<uint8_t, 4096> sink{};
  while (bytes > 0) {
    const std::size_t n = std::min(bytes, sink.size());
    if (!sock_.RecvExact(std::span(sink).first(n), kExchangeTimeoutMs)) return false;
    bytes -= n;
  }
  return true;
}

StreamInfo ParamLink::StartStreams(uint32_t session) {
  TC2ParamHead ask = Head(ParamCommand::StreamInfo, ParamDirection::Read, 0, 0);
  // Unlike the other requests built by Head, the stream-information request carries the greeting
  // flag.
  ask.greeting = true;
  ParamHeadBytes area = ask.Build();
  std::array<uint8_t, StreamInfo::kSize> info{};
  StreamInfo result;
  if (sock_.SendAll(area, kExchangeTimeoutMs) != area.size()) return result;
  // The reply header is read into area itself, replacing the request, because it becomes the start
  // request. Only the payload bytes that arrived are parsed, and on failure result keeps its
  // default.
  if (const auto got = ReadReply(area, info))
    result = StreamInfo::Parse(std::span(info).first(got->filled));
  // The start request is the device's own reply header with the command, direction and
  // length changed (what the device expects to see again).
  using L = C2ParamHeadLayout;
  stream::StoreLE<uint16_t>(area, L::kCommand, Code(ParamCommand::StartTransmission));
  stream::StoreLE<uint16_t>(area, L::kDirection, static_cast<uint16_t>(ParamDirection::Write));
  stream::StoreU32(area, L::kLength, StartTransmissionPayload::kSize);
  const auto start = StartTransmissionPayload::Build(session);
  if (sock_.SendAll(area, kExchangeTimeoutMs) == area.size() &&
      sock_.SendAll(start, kExchangeTimeoutMs) == start.size()) {
    // The start reply is read with its payload dropped, and its outcome is ignored: the result
    // depends only on the stream information.
    ParamHeadBytes reply{};
    (void)ReadReply(reply, {});
  }
  return result;
}

}  // namespace kw::famb
