#pragma once
// Collects the library's log lines through Kw_SetLogCallback while a LogCapture lives;
// afterwards lines go to stderr again (errors and warnings). The lines are kept in
// storage that outlives every capture, so a line delivered late never lands in a
// destroyed object.
#include <mutex>
#include <string>
#include <vector>

#include "kwsdk/kwsdk.h"

namespace kw::test {

struct LogLine {
  int level;
  std::string context;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

class LogCapture {
 public:
  explicit LogCapture(int maxLevel = 4) {
    Clear();
    Kw_SetLogCallback(&Receive, maxLevel, 0);
  }
  ~LogCapture() { Kw_SetLogCallback(nullptr, 2, 0); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  static std::vector<LogLine> Lines() {
    std::lock_guard lock(Store().mu);
    return Store().lines;
  }
  static void Clear() {
    std::lock_guard lock(Store().mu);
    Store().lines.clear();
  }
  static void Receive(int level, const char* context, const char* text, int) {
    std::lock_guard lock(Store().mu);
    Store().lines.push_back({level, context, text});
  }

 private:
  struct Storage {
    std::mutex mu;
    std::vector<LogLine> lines;
  };
  static Storage& Store() {
    static auto* s = new Storage();  // never destroyed: see the header comment
    return *s;
  }
};

}  // namespace kw::test
