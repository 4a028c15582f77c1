#pragma once
// The library's one logger: leveled lines with their context (device address, handle).
// Lines go to stderr, one line each, up to Warning unless more is asked for; or, once
// the application has set a receiver (Kw_SetLogCallback), to that receiver instead.
//
// Threads: any thread may log and set the receiver. The receiver is called on the
// logging thread with no library lock held, so it may call back into the library,
// including setting a new receiver. What it throws is swallowed: the receiver
// belongs to the application. A line logged from inside the receiver on the same thread
// goes to stderr, never back into the receiver.
#include <charconv>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kw {

enum class LogLevel : int { Error = 1, Warning = 2, Info = 3, Debug = 4 };

struct LogContext {
  std::string device;  // "ip:port", or empty
  int handle = 0;      // the play handle, 0 if none
};

// Never throws; a line that cannot be built for lack of memory becomes a fixed
// line on stderr.
void Log(LogLevel level, const LogContext& ctx, std::string_view text) noexcept;

// Inside a catch block: logs the exception in flight once, as "<what>: <e.what()>" or
// "<what>: unknown failure", at Error.
void LogCaught(const LogContext& ctx, std::string_view what) noexcept;

// Helpers that never throw, for texts and contexts made inside a catch block or a
// thread that must not fail: the parts joined (empty when memory runs out), and the
// context of a device at host:port (without the address when memory runs out).
std::string LogText(std::initializer_list<std::string_view> parts) noexcept;

// A number as a LogText part, formatted without allocating.
class LogNumber {
 public:
  explicit LogNumber(long long v) noexcept : end_(std::to_chars(buf_, buf_ + sizeof buf_, v).ptr) {}
  operator std::string_view() const noexcept { return {buf_, end_}; }

 private:
  char buf_[24];
  const char* end_;
};
LogContext DeviceContext(std::string_view host, int port, int handle = 0) noexcept;

// The application's receiver: level, context ("ip:port h=handle" with empty parts left
// out, or ""), text, and the value given with it.
using LogReceiver = void (*)(int level, const char* context, const char* text, int userCustom);

// Lines up to maxLevel go to receiver, or to stderr when receiver is null. Until the
// first call: stderr up to Warning.
void SetLogReceiver(LogReceiver receiver, LogLevel maxLevel, int userCustom);

}  // namespace kw
