/*
 * Each exchange sends a TC2Head, with a fixed payload for login and stream opening, and waits at
 * most kExchangeTimeoutMs for each send. Only login and stream opening read an answer, each from
 * one read of at most kAnswerReadSize bytes.
 */
#include "famb/device_port.h"

#include <array>

#include "famb/c2_commands.h"
#include "famb/c2_head.h"
#include "famb/c2_payloads.h"
#include "famb/c2_ptz_codes.h"

namespace kw::famb {
namespace {

bool SendHead(TCSkt& sock, const TC2Head& head) {
  const auto b = head.Build();
  return sock.SendAll(b, kExchangeTimeoutMs) == b.size();
}

// One read of the answer; its size, or -1.
long ReadAnswer(TCSkt& sock, std::array<uint8_t, kAnswerReadSize>& answer) {
  return sock.WaitAndReadOnce(answer, kExchangeTimeoutMs);
}

}  // namespace

std::optional<uint32_t> Login(TCSkt& sock, std::string_view user, std::string_view password,
                              LoginFailure* why) {
  LoginFailure ignored;
  // Without a caller's why, the failures go to a local, so the steps below can set failure
  // unconditionally.
  LoginFailure& failure = why ? *why : ignored;
  const auto creds = LoginPayload::Build(user, password);
  // failure is set before each step to what a failure there means. After a success it still says
  // Malformed, so callers must check the returned value first.
  failure = LoginFailure::SendFailed;
  if (!SendHead(
          sock,
          {.greeting = true, .command = Code(DevCommand::Login), .length = LoginPayload::kSize}) ||
      sock.SendAll(creds, kExchangeTimeoutMs) != creds.size())
    return std::nullopt;
  std::array<uint8_t, kAnswerReadSize> answer{};
  if (!sock.WaitReadable(kExchangeTimeoutMs)) {
    failure = LoginFailure::Silent;
    return std::nullopt;
  }
  const long n = sock.ReadOnce(answer);
  if (n <= 0) {
    failure = LoginFailure::Closed;
    return std::nullopt;
  }
  failure = LoginFailure::Malformed;
  return LoginAnswer::Session(std::span(answer).first(static_cast<std::size_t>(n)));
}

bool OpenStream(TCSkt& sock, uint32_t session, StreamKind kind) {
  const auto payload = OpenStreamPayload::Build(session, kind);
  if (!SendHead(sock, {.greeting = true,
                       .command = Code(DevCommand::OpenStream),
                       .length = OpenStreamPayload::kSize}) ||
      sock.SendAll(payload, kExchangeTimeoutMs) != payload.size())
    return false;
  std::array<uint8_t, kAnswerReadSize> answer{};
  // ReadAnswer's -1 on timeout or close also fails this comparison; only an answer of exactly
  // kOpenStreamAnswerSize bytes counts.
  return ReadAnswer(sock, answer) == static_cast<long>(kOpenStreamAnswerSize);
}

bool SendKeepAlive(TCSkt& sock) {
  // Keep-alive and PTZ are bare headers, and no answer to them is read.
  return SendHead(sock, {.command = Code(DevCommand::KeepAlive)});
}

bool SendPtzAction(TCSkt& sock, uint16_t action) {
  return SendHead(
      sock,
      {.command = Code(DevCommand::Ptz), .subCode = action, .arg1 = kPtzArg1, .arg2 = kPtzArg2});
}

}  // namespace kw::famb
