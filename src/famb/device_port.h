#pragma once
// The exchanges on a family-B device port: the login on the command connection, the
// opening of the video and audio streams, the keep-alive and PTZ requests.
//
// The login and open-stream answers are single reads: a device answers each with one
// piece, and an answer of any other size (a split one included) is not accepted.
#include <cstdint>
#include <optional>
#include <string_view>

#include "famb/c2_frame_head.h"
#include "famb/tcskt.h"

namespace kw::famb {

// The size of the single read that takes an answer.
inline constexpr std::size_t kAnswerReadSize = 1024;

// Why a login got no session number.
enum class LoginFailure {
  SendFailed,  // the request did not go out
  Silent,      // no answer within 5000 ms
  Closed,      // the device closed the connection (how it refuses a user)
  Malformed,   // an answer that is not exactly one login answer
};

// The session number, or nothing when the login was not answered with exactly one
// login answer within 5000 ms; *why (when given) then tells what happened.
std::optional<uint32_t> Login(TCSkt& sock, std::string_view user, std::string_view password,
                              LoginFailure* why = nullptr);
// True when the device answered with exactly one header within 5000 ms.
bool OpenStream(TCSkt& sock, uint32_t session, StreamKind kind);
bool SendKeepAlive(TCSkt& sock);
bool SendPtzAction(TCSkt& sock, uint16_t action);

}  // namespace kw::famb
