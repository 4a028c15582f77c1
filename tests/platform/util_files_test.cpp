/*
 * Checks the folder and file helpers: making nested folders, reading file sizes, and finding the
 * executable, temp, home and data folders from the environment. EnvScope sets or unsets one
 * variable for a scope and puts the old value back in its destructor. That lets the folder cases
 * vary TMPDIR, HOME and XDG_DATA_HOME without the change reaching later tests. Tests that touch
 * the disk use TempDirTest's fresh dir_, which ends in a slash, so names are appended to it
 * directly.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "platform/file_util.h"
#include "platform/util_temp_dir.h"

namespace fs = std::filesystem;

namespace kw {
namespace {

// Sets an environment variable for one scope and restores it.
class EnvScope {
 public:
  // Saves the old value before changing it. A null value unsets the variable instead of setting it
  // to an empty string.
  EnvScope(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // Restores through the name pointer kept in name_, so the caller's name text must outlive the
  // scope; the string literals used here do.
  ~EnvScope() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  // Empty when the variable was unset on entry, so the destructor unsets it again rather than
  // setting it to an empty string.
  std::optional<std::string> old_;
};

using Folders = TempDirTest;

TEST_F(Folders, EnsureFolderCreatesParents) {
  // An empty path counts as success, and so does a folder that already exists.
  EXPECT_TRUE(EnsureFolder(""));
  EXPECT_TRUE(EnsureFolder(dir_));
  const std::string deep = dir_ + "a/b/c/";
  EXPECT_TRUE(EnsureFolder(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(EnsureFolder(deep));  // existing

  // A regular file in the way makes EnsureFolder fail, both for the file's own path and for any
  // path beneath it.
  std::ofstream(dir_ + "file") << "x";
  EXPECT_FALSE(EnsureFolder(dir_ + "file"));
  EXPECT_FALSE(EnsureFolder(dir_ + "file/sub"));
}

TEST_F(Folders, FileSize) {
  std::ofstream(dir_ + "five") << "12345";
  EXPECT_EQ(FileSize(dir_ + "five"), 5u);
  std::ofstream(dir_ + "empty");
  EXPECT_EQ(FileSize(dir_ + "empty"), 0u);
  // A missing path and a folder both give 0, the same as an empty file, so a 0 result cannot tell
  // these cases apart.
  EXPECT_EQ(FileSize(dir_ + "missing"), 0u);
  EXPECT_EQ(FileSize(dir_), 0u);  // a folder is no file
  // The symlink is followed, so its size is the target's 5 bytes and not the link's own length.
  fs::create_symlink(dir_ + "five", dir_ + "link");
  EXPECT_EQ(FileSize(dir_ + "link"), 5u);
  // Read-only files count too.
  fs::permissions(dir_ + "five", fs::perms::owner_read);
  EXPECT_EQ(FileSize(dir_ + "five"), 5u);
}

TEST(HostFolders, ExecutableFolderAndName) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // Expects the test binary to be named test_platform. ExecutablePath must equal the folder plus
  // that name.
  EXPECT_EQ(ExecutableName(), "test_platform");
  EXPECT_TRUE(fs::exists(folder + ExecutableName()));
  EXPECT_EQ(ExecutablePath(), folder + ExecutableName());
}

// An environment value (nullptr: unset) and the folder expected with it.
struct EnvCase {
  const char* value;
  const char* folder;
};

TEST(HostFolders, TempFolderEndsInSlash) {
  // TMPDIR gains a trailing slash when it has none, and an empty or unset TMPDIR both fall back to
  // /tmp/.
  const EnvCase cases[] = {
      {"/var/tmp", "/var/tmp/"}, {"/scratch/", "/scratch/"}, {"", "/tmp/"}, {nullptr, "/tmp/"}};
  for (const EnvCase& c : cases) {
    EnvScope env("TMPDIR", c.value);
    EXPECT_EQ(TempFolder(), c.folder) << (c.value ? c.value : "(unset)");
  }
}

TEST(HostFolders, HomeAndDataFolders) {
  // HOME ends in a slash here, yet HostDrive drops it, so appending "/Snapshot/" gives a single
  // separator.
  EnvScope home("HOME", "/home/someone/");
  EXPECT_EQ(HostDrive(), "/home/someone");
  EXPECT_EQ(HostDrive() + "/Snapshot/", "/home/someone/Snapshot/");
  // XDG_DATA_HOME is used only when it is absolute. When it is unset or relative the folder falls
  // back to HOME plus .local/share, and the executable name is appended in every case.
  const EnvCase cases[] = {
      {nullptr, "/home/someone/.local/share/test_platform/"},
      {"/data", "/data/test_platform/"},
      {"relative/ignored", "/home/someone/.local/share/test_platform/"},
  };
  for (const EnvCase& c : cases) {
    EnvScope xdg("XDG_DATA_HOME", c.value);
    EXPECT_EQ(DataFolder(), c.folder) << (c.value ? c.value : "(unset)");
  }
  // With HOME unset, HostDrive falls back to this user's password database entry, compared after
  // stripping trailing slashes the same way.
  EnvScope noHome("HOME", nullptr);
  std::string fromDatabase = getpwuid(getuid())->pw_dir;
  while (!fromDatabase.empty() && fromDatabase.back() == '/') fromDatabase.pop_back();
  EXPECT_EQ(HostDrive(), fromDatabase);
}

TEST(HostFolders, AppIniPathIsKeptForTheProcess) {
  // Kept by reference: a later call must return the same text even after XDG_DATA_HOME changes, so
  // the path seen first holds for the process.
  const std::string& path = AppIniPath();
  EXPECT_TRUE(path.ends_with("/test_platform/test_platform.ini")) << path;
  EnvScope xdg("XDG_DATA_HOME", "/elsewhere");
  EXPECT_EQ(AppIniPath(), path);
}

TEST(HostFolders, TempFileNames) {
  std::set<std::string> names;
  // Each name must be "./", then 2 to 20 decimal digits, then ".tmp"; substr(2, size - 6) cuts off
  // the 2-character prefix and the 4-character suffix.
  for (int i = 0; i < 50; ++i) {
    const std::string name = TempFileName();
    ASSERT_TRUE(name.starts_with("./") && name.ends_with(".tmp")) << name;
    const std::string digits = name.substr(2, name.size() - 6);
    ASSERT_GE(digits.size(), 2u);
    ASSERT_LE(digits.size(), 20u);
    ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
    names.insert(name);
  }
  // Allows a few repeats among the 50 calls but needs more than 45 distinct names.
  EXPECT_GT(names.size(), 45u);
}

}  // namespace
}  // namespace kw
