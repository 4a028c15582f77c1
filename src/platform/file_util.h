#pragma once
// Files and folders of the host program. Every folder text ends in "/".
//
// Where the library runs inside a host program (libkwsdk.so loaded by an application),
// "the executable" is always the host program's, read from /proc/self/exe.
#include <cstdint>
#include <string>

namespace kw {

// True for an empty path or an existing folder; otherwise creates the folder with all
// missing parents and tells whether it exists afterwards.
bool EnsureFolder(const std::string& path);

// Size of the regular file at path (links followed); 0 when there is none.
uint64_t FileSize(const std::string& path);

// The host executable's path; empty when /proc/self/exe cannot be read.
std::string ExecutablePath();

// The folder of the host executable ("/usr/bin/"); "./" when it cannot be read.
std::string ExecutableFolder();

// The host executable's file name ("kwviewer"); "kwsdk" when it cannot be read.
std::string ExecutableName();

// $TMPDIR when set and not empty, else "/tmp/".
std::string TempFolder();

// The current user's home folder without a trailing "/" ($HOME, else the password
// database). It stands where a path is built on the drive of the host executable:
// HostDrive() + "/Snapshot/" is ~/Snapshot/.
std::string HostDrive();

// Where the host program's own written files go (downloads, state files):
// ${XDG_DATA_HOME:-~/.local/share}/<executable name>/. Not created here.
std::string DataFolder();

// The host program's INI file: the data folder + the executable name with its extension
// changed to ".ini". Computed once per process.
const std::string& AppIniPath();

// "./%d%d.tmp" with two random numbers in 0..2147483646.
std::string TempFileName();

}  // namespace kw
