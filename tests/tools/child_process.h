#pragma once
// A program of the build run as a child process, its output in a file. The child is
// killed and reaped when the object goes, should the test leave it running.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kw::test {

class ChildProcess {
 public:
  // Starts argv[0] with argv; stdout goes to outputPath, and so does stderr unless
  // errorPath names a file of its own.
  ChildProcess(std::vector<std::string> argv, std::string outputPath, std::string errorPath = "")
      : outputPath_(std::move(outputPath)), errorPath_(std::move(errorPath)) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (errorPath_.empty())
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
      posix_spawn_file_actions_addopen(&actions, 2, errorPath_.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildProcess() {
    if (Running()) {
      kill(pid_, SIGKILL);
      Wait(std::chrono::seconds(10));
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0 && !reaped_; }
  bool Signal(int signal) const { return Running() && kill(pid_, signal) == 0; }

  // Waits for the child to end; false when it still runs after timeout.
  bool Wait(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
      const pid_t r = waitpid(pid_, &status_, WNOHANG);
      if (r == pid_) {
        reaped_ = true;
        break;
      }
      if (r < 0 || std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return reaped_;
  }
  // After Wait: the exit status, or -1 when a signal ended the child.
  int ExitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  // After Wait: the signal that ended the child, 0 when it exited.
  int TermSignal() const { return WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

  std::string Output() const { return ReadFile(outputPath_); }
  // What the child wrote to stderr, when it has a file of its own.
  std::string ErrorOutput() const { return ReadFile(errorPath_); }

 private:
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string outputPath_;
  std::string errorPath_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

}  // namespace kw::test
