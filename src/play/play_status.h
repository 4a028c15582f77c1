#pragma once
// Linux addition: why the last connect or request of a play object failed, and the state
// of its device connection, as the application reads them through the C interface
// (KwNet_GetLastError, KwNet_GetConnState). The values are those of the KW_ERR_ and
// KW_CONN_ constants of kwsdk.h.
namespace kw {

enum class PlayError : int {
  None = 0,
  NothingListening = 1,  // the connect was refused: no program listens at the port
  TimedOut = 2,          // no connect, or no answer to the login, within the time-out
  NotADevice = 3,        // the peer answered the login with something else
  NoLoginReply = 4,      // the peer closed the connection without answering the login
  LoginRefused = 5,      // the device refused the user name or password
  Unreachable = 6,       // the address cannot be reached (bad address, no route, ...)
  NotConnected = 7,      // a request on a session that is not logged in
  Refused = 8,           // the device answered a request with a refusal
  NoRights = 9,          // the logged-in user's rights do not allow the request
  NoSuchChannel = 10,    // the device has no such channel
  BadArgument = 11,      // a value the request cannot carry
  Failed = 12,           // any other failure
};

enum class ConnectionState : int {
  Down = 0,          // not connected, and no reconnect will follow
  Connecting = 1,    // a connect asked for by the application is under way
  Connected = 2,     // logged in
  Reconnecting = 3,  // the connection was lost; the session reconnects by itself
};

}  // namespace kw
