/*
 * Sends log lines to one process-wide sink guarded by a mutex. Log copies the sink under the lock,
 * filters by level, then calls the receiver or writes to stderr with the lock released. A
 * thread-local flag sends lines logged inside the receiver to stderr. The helpers catch allocation
 * failures so the noexcept functions never throw.
 */
#include "platform/log.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

namespace kw {
namespace {

struct Sink {
  LogReceiver receiver = nullptr;
  // Before SetLogReceiver runs: no receiver, lines up to Warning.
  LogLevel maxLevel = LogLevel::Warning;
  int userCustom = 0;
};

// Constant-initialised, so lines logged during static construction or destruction
// still find a valid sink.
constinit std::mutex g_sinkMu;
constinit Sink g_sink;

// Set while this thread is inside the application's receiver.
thread_local bool t_inReceiver = false;

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Error:
      return "error";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Info:
      return "info";
    case LogLevel::Debug:
      return "debug";
  }
  // Reached only for a level cast from a number outside the enum.
  return "?";
}

// "ip:port h=handle", empty parts left out.
std::string ContextText(const LogContext& ctx) {
  // Device "cam:80" with handle 3 gives "cam:80 h=3"; handle alone gives "h=3"; neither gives "".
  std::string out = ctx.device;
  if (ctx.handle != 0) {
    if (!out.empty()) out += ' ';
    out += "h=" + std::to_string(ctx.handle);
  }
  return out;
}

// "kwsdk: [level] context: text", one write so lines of different threads never mix.
void WriteStderr(LogLevel level, const std::string& context, std::string_view text) {
  std::string line = "kwsdk: [";
  line += LevelName(level);
  line += "] ";
  if (!context.empty()) line += context + ": ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void CallReceiver(const Sink& sink, LogLevel level, const std::string& context,
                  std::string_view text) {
  // The copy gives text a terminating null for c_str.
  const std::string body(text);
  // The flag is cleared again even when the receiver throws, because the catch-all ends the try
  // first.
  t_inReceiver = true;
  try {
    sink.receiver(static_cast<int>(level), context.c_str(), body.c_str(), sink.userCustom);
  } catch (...) {
    // The receiver's own failure: not logged, as logging it would go back to it.
  }
  t_inReceiver = false;
}

}  // namespace

void Log(LogLevel level, const LogContext& ctx, std::string_view text) noexcept {
  try {
    Sink sink;
    {
      std::lock_guard lock(g_sinkMu);
      // Copied so the lock is free during the receiver call, which may then call SetLogReceiver
      // without deadlock.
      sink = g_sink;
    }
    // Higher numbers are more verbose: with maxLevel Warning (2), Info (3) and Debug (4) are
    // dropped.
    if (static_cast<int>(level) > static_cast<int>(sink.maxLevel)) return;
    const std::string context = ContextText(ctx);
    if (sink.receiver && !t_inReceiver)
      CallReceiver(sink, level, context, text);
    else
      WriteStderr(level, context, text);
  } catch (const std::exception&) {
    // Catches std::exception types such as std::bad_alloc from building the line.
    std::fputs("kwsdk: [error] a log line was lost\n", stderr);
  }
}

void LogCaught(const LogContext& ctx, std::string_view what) noexcept {
  try {
    std::string text(what);
    text += ": ";
    try {
      // With no exception in flight the pointer is null and the text reads "unknown failure".
      if (const std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
      text += "unknown failure";
    } catch (const std::exception& e) {
      text += e.what();
    } catch (...) {
      text += "unknown failure";
    }
    Log(LogLevel::Error, ctx, text);
  } catch (const std::exception&) {
    std::fputs("kwsdk: [error] a failure could not be logged\n", stderr);
  }
}

std::string LogText(std::initializer_list<std::string_view> parts) noexcept {
  std::string out;
  try {
    for (std::string_view p : parts) out += p;
  } catch (const std::exception&) {
    out.clear();
  }
  return out;
}

LogContext DeviceContext(std::string_view host, int port, int handle) noexcept {
  LogContext ctx;
  ctx.handle = handle;
  // An empty host leaves device empty, whatever the port.
  if (host.empty()) return ctx;
  try {
    ctx.device = std::string(host) + ":" + std::to_string(port);
  } catch (const std::exception&) {
    ctx.device.clear();
  }
  return ctx;
}

void SetLogReceiver(LogReceiver receiver, LogLevel maxLevel, int userCustom) {
  std::lock_guard lock(g_sinkMu);
  // The whole sink is replaced at once and takes effect on the next Log call.
  g_sink = Sink{receiver, maxLevel, userCustom};
}

}  // namespace kw
