#pragma once
// Placeholder until the logger lands (same interface).
#include <string>
#include <string_view>

namespace kw {
enum class LogLevel : int { Error = 1, Warning = 2, Info = 3, Debug = 4 };
struct LogContext {
  std::string device;
  int handle = 0;
};
void Log(LogLevel level, const LogContext& ctx, std::string_view text);
void LogCaught(const LogContext& ctx, std::string_view what);
}  // namespace kw
