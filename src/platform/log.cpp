#include "platform/log.h"

#include <cstdio>
#include <exception>
#include <string>

namespace kw {
void Log(LogLevel level, const LogContext& ctx, std::string_view text) {
  if (level > LogLevel::Warning) return;
  std::fprintf(stderr, "kwsdk: %s h=%d: %.*s\n", ctx.device.c_str(), ctx.handle,
               static_cast<int>(text.size()), text.data());
}
void LogCaught(const LogContext& ctx, std::string_view what) {
  std::string text(what);
  try {
    throw;
  } catch (const std::exception& e) {
    text += std::string(": ") + e.what();
  } catch (...) {
    text += ": unknown failure";
  }
  Log(LogLevel::Error, ctx, text);
}
}  // namespace kw
