/*
 * Opens one device session through the C interface and reports its failures and its connection
 * changes. The Session constructor creates and connects a play object. It retries once as family B
 * when the device closed the login without a reply and no type was forced. It then recreates the
 * object for the type the device reports. ConnectFailed and RequestFailed turn the library's error
 * codes into CliError messages and exit codes. ConnectionWatch compares the library's loss count
 * and state with its last look and prints each change on stderr.
 */
#include "session.h"

#include <cstdio>

#include "commands.h"
#include "kwsdk/kwsdk.h"

namespace kwcli {
namespace {

// The device type of family B.
constexpr int kDevTypeB = 12;

// at is the address used in every message; the timeout message quotes o.timeoutMs, the same wait
// that Open passes to the connect.
CliError ConnectFailed(const Options& o, const std::string& at, int error) {
  switch (error) {
    case KW_ERR_NOTHING_LISTENING:
      return CliError("cannot connect to " + at + ": nothing is listening there (refused)",
                      kExitCannotReach);
    case KW_ERR_UNREACHABLE:
      return CliError("cannot reach " + at, kExitCannotReach);
    case KW_ERR_TIMED_OUT:
      return CliError(at + ": timed out (no connection or no login answer within " +
                          std::to_string(o.timeoutMs) + " ms)",
                      kExitTimedOut);
    case KW_ERR_NOT_A_DEVICE:
      return CliError(at + " is not a device: it answered the login with something else",
                      kExitNotADevice);
    case KW_ERR_NO_LOGIN_REPLY:
      return CliError(at + " is not a device: it closed the connection without answering the "
                           "login",
                      kExitNotADevice);
    case KW_ERR_LOGIN_REFUSED:
      return CliError(at + " refused the login of user '" + o.user + "' (wrong user or password)",
                      kExitLoginRefused);
    case KW_ERR_BAD_ARGUMENT:
      return CliError("the user name, password or address is too long for a login", kExitUsage);
    default:
      return CliError("cannot log in to " + at);
  }
}

}  // namespace

bool Session::Open(const Options& o, int devType, const Prepare& prepare, int* error) {
  // A failed Init is reported as an unsupported type with a usage exit code, not as a connection
  // failure.
  if (!KwNet_Init(&handle_, devType, 0))
    throw CliError("device type " + std::to_string(devType) + " is not supported", kExitUsage);
  // A throwing prepare would otherwise leave the object allocated, so it is freed and handle_
  // cleared before the exception passes on.
  try {
    if (prepare) prepare(handle_);
  } catch (...) {
    KwNet_Free(handle_);
    handle_ = 0;
    throw;
  }
  if (KwNet_Connect(handle_, o.user.c_str(), o.password.c_str(), o.host.c_str(), o.host.c_str(),
                    o.port, o.timeoutMs))
    return true;
  *error = KwNet_GetLastError(handle_);
  KwNet_Free(handle_);
  handle_ = 0;
  return false;
}

Session::Session(const Options& o, const Prepare& prepare) : address_(o.Address()) {
  int error = KW_ERR_NONE;
  if (!Open(o, o.devType, prepare, &error)) {
    // A family-B device closes a login it cannot read without a word; without --type it
    // gets a login of its own family before the first failure is told.
    int errorB = KW_ERR_NONE;
    // The fallback runs only on KW_ERR_NO_LOGIN_REPLY without --type. If it fails too, the first
    // attempt's error is reported, not errorB.
    if (!o.typeGiven && o.devType != kDevTypeB && error == KW_ERR_NO_LOGIN_REPLY &&
        Open(o, kDevTypeB, prepare, &errorB))
      return;
    throw ConnectFailed(o, address_, error);
  }
  // With --type, the object is kept as made even when the device reports another type.
  if (o.typeGiven) return;
  // The object's channels follow its type: one made for another type than the device's
  // is made again for the device's.
  const int reported = DeviceType(handle_);
  // A reported type of zero or less is ignored. Any other mismatch frees the object and logs in a
  // second time with the reported type.
  if (reported <= 0 || reported == o.devType) return;
  KwNet_Free(handle_);
  handle_ = 0;
  if (!Open(o, reported, prepare, &error)) throw ConnectFailed(o, address_, error);
}

Session::~Session() {
  // handle_ is zero after every failed Open, so only a live object is freed here.
  if (handle_) KwNet_Free(handle_);
}

void Session::RequireChannel(int chl) const {
  const int channels = DeviceChannels(handle_);
  // Valid channels are 0 to channels-1. With 4 channels, chl 4 fails as "the device has 4
  // channels; channel 4 is not one of them".
  if (chl >= 0 && chl < channels) return;
  throw CliError("the device has " + std::to_string(channels) + " channel" +
                     (channels == 1 ? "" : "s") + "; channel " + std::to_string(chl) +
                     " is not one of them",
                 kExitUsage);
}

CliError Session::RequestFailed(const std::string& what) const {
  // The reason is the handle's last error, so this is called straight after the failed request.
  switch (KwNet_GetLastError(handle_)) {
    case KW_ERR_REFUSED:
      return CliError("the device refused " + what, kExitRefused);
    case KW_ERR_NO_RIGHTS:
      return CliError("the user has no rights for " + what, kExitNoRights);
    case KW_ERR_NOT_CONNECTED:
      return CliError(what + " failed: the connection to " + address_ + " is lost",
                      kExitConnectionLost);
    case KW_ERR_TIMED_OUT:
      return CliError(what + ": the device did not answer in time", kExitTimedOut);
    case KW_ERR_NO_SUCH_CHANNEL:
      return CliError(what + ": no such channel", kExitUsage);
    default:
      return CliError(what + " failed");
  }
}

ConnectionWatch::ConnectionWatch(const Session& session) : session_(session) {
  // The loss count and state at construction are the baseline, so the first Poll reports only
  // later changes.
  state_ = KwNet_GetConnState(session.Handle(), &losses_);
}

bool ConnectionWatch::Poll() {
  int losses = 0;
  const int state = KwNet_GetConnState(session_.Handle(), &losses);
  const char* at = session_.Address().c_str();
  // A changed loss count is reported even if the state now matches the last one, because a loss
  // and a reconnect can both fall between two polls.
  if (losses != losses_) {
    // Lost since the last look, and maybe back already.
    losses_ = losses;
    std::fprintf(stderr, "kwcli: connection to %s lost%s\n", at,
                 state == KW_CONN_DOWN ? "" : "; reconnecting");
    if (state == KW_CONN_CONNECTED) std::fprintf(stderr, "kwcli: reconnected to %s\n", at);
  } else if (state != state_) {
    if (state == KW_CONN_CONNECTED)
      std::fprintf(stderr, "kwcli: reconnected to %s\n", at);
    else if (state == KW_CONN_DOWN && state_ == KW_CONN_RECONNECTING)
      std::fprintf(stderr, "kwcli: gave up reconnecting to %s\n", at);
  }
  state_ = state;
  std::fflush(stderr);
  // Reconnecting counts as not connected, so RequireConnected throws during a reconnect too.
  return state == KW_CONN_CONNECTED;
}

void ConnectionWatch::RequireConnected() {
  if (!Poll())
    throw CliError("the connection to " + session_.Address() + " was lost and not regained",
                   kExitConnectionLost);
}

}  // namespace kwcli
