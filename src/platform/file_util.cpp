/*
 * Works out the host program's paths and per-user folders from /proc/self/exe, environment
 * variables and the password database, and makes temporary file names. ExecutablePath feeds
 * ExecutableFolder and ExecutableName. HostDrive and ExecutableName feed DataFolder, whose result
 * AppIniPath keeps for the whole process. Folder results get their trailing slash from WithSlash.
 */
#include "platform/file_util.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace kw {
namespace {

std::string WithSlash(std::string folder) {
  // An empty folder becomes "/", so with HOME and the password entry both missing, DataFolder's
  // base is "/.local/share".
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

bool EnsureFolder(const std::string& path) {
  if (path.empty()) return true;
  std::error_code ec;
  // The error_code overloads report failure through ec instead of throwing, so a failed
  // create_directories is judged only by the second is_directory check.
  if (fs::is_directory(path, ec)) return true;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec);
}

uint64_t FileSize(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return 0;
  const uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

std::string ExecutablePath() {
  std::error_code ec;
  std::string path = fs::read_symlink("/proc/self/exe", ec).string();
  if (ec) return {};
  // A program whose file was replaced while it runs reads as "<path> (deleted)".
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

std::string ExecutableFolder() {
  const std::string path = ExecutablePath();
  if (path.empty()) return "./";
  return WithSlash(fs::path(path).parent_path().string());
}

std::string ExecutableName() {
  const std::string path = ExecutablePath();
  if (path.empty()) return "kwsdk";
  return fs::path(path).filename().string();
}

std::string TempFolder() {
  const std::string dir = Env("TMPDIR");
  return WithSlash(dir.empty() ? "/tmp" : dir);
}

std::string HostDrive() {
  std::string home = Env("HOME");
  if (home.empty()) {
    // getpwuid_r writes the strings it returns into buf; a buffer too small makes it fail, and
    // home stays empty.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_dir)
      home = pw.pw_dir;
  }
  while (!home.empty() && home.back() == '/') home.pop_back();  // "/" becomes ""
  return home;
}

std::string DataFolder() {
  std::string base = Env("XDG_DATA_HOME");
  // An XDG_DATA_HOME that is empty or relative is ignored in favour of the home-based default.
  if (base.empty() || base.front() != '/') base = HostDrive() + "/.local/share";
  return WithSlash(base) + ExecutableName() + "/";
}

const std::string& AppIniPath() {
  // The local static is built once and thread-safely, so later changes to HOME or XDG_DATA_HOME do
  // not move it; "kwviewer" becomes "kwviewer.ini".
  static const std::string path =
      DataFolder() + fs::path(ExecutableName()).replace_extension(".ini").string();
  return path;
}

std::string TempFileName() {
  // Each thread seeds its own generator once, mixing random_device with both halves of the clock
  // count, so threads share no generator state.
  thread_local std::mt19937 gen([] {
    std::random_device rd;
    const auto clock = std::chrono::steady_clock::now().time_since_epoch().count();
    std::seed_seq seq{rd(), rd(), static_cast<unsigned>(clock), static_cast<unsigned>(clock >> 32)};
    return std::mt19937(seq);
  }());
  std::uniform_int_distribution<int> pick(0, 2147483646);
  const int a = pick(gen);
  const int b = pick(gen);
  return "./" + std::to_string(a) + std::to_string(b) + ".tmp";
}

}  // namespace kw
