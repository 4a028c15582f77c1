#pragma once
#include <cstdio>
#include <string>

#include "cli.h"

namespace kw::recfile {
struct ConvertResult;
}

namespace kwcli {

// One command: its usage text, the options it takes besides the common ones (names
// separated by spaces, "name=" for one that takes a value) and how many positional
// arguments it takes.
struct Command {
  const char* name;
  const char* usage;
  const char* options;
  int minArgs;
  int maxArgs;
  int (*run)(const Options&);
};

// Options every command that talks to a device takes.
inline constexpr const char* kCommonOptions = "host= port= user= password= type= timeout=";

const Command* FindCommand(const char* name);
void PrintUsage(std::FILE* out);
// "usage: kwcli <the command's usage>" on out.
void PrintCommandUsage(const Command& command, std::FILE* out);

// The commands, each in its own file.
int RunInfo(const Options&);
int RunCfg(const Options&);
int RunTime(const Options&);
int RunReboot(const Options&);
int RunDefault(const Options&);
int RunSerial(const Options&);
int RunPtz(const Options&);
int RunUpload(const Options&);
int RunWatch(const Options&);
int RunDemo(const Options&);
int RunSnapshot(const Options&);
int RunPlay(const Options&);
int RunFile(const Options&);
int RunConvert(const Options&);
int RunFilePlay(const Options&);  // file play, called by RunFile
int RunRecord(const Options&);
int RunSearch(const Options&);
int RunTalk(const Options&);
int RunMgr(const Options&);
int RunRemote(const Options&);  // remote search|play ...

struct FilePlayOptions {
  std::string pngDir;  // a PNG of the picture every second into this folder; none when empty
  int speed = 1;       // above 1: fast forward through the key frames
  int maxSeconds = 0;  // stop after so many seconds; 0: at the end of the file
};
// Plays a record file into an off-screen window, printing the progress once a second;
// returns the pictures drawn. Throws CliError when the file cannot be played.
int PlayRecordFile(const std::string& path, const FilePlayOptions& options);

// Prints what a finished conversion wrote into dst, and its notes.
void PrintConvertResult(const std::string& dst, const kw::recfile::ConvertResult& res);

// The CliError (kExitFileError) for a record file that did not open: the system's reason
// when the file system gives one, else the reader's (what is "cannot play" or the like).
CliError RecordOpenFailed(const std::string& what, const std::string& path, int openResult);

// Throws CliError (kExitFileError) when path exists and force is not given.
void RefuseExistingOutput(const std::string& path, bool force);

// The number of video channels the device reports (its DevInfo record).
int DeviceChannels(int handle);
// The device type the device reports (its DevInfo record); 0 when it cannot be read.
int DeviceType(int handle);

// Plays channel chl into an off-screen window and saves a JPEG of the first picture,
// waiting for it at most timeoutMs (a name of its own when out is empty; an existing
// file is replaced only with force); returns the absolute path.
std::string TakeSnapshot(int handle, int chl, const std::string& out, int timeoutMs, bool force);

}  // namespace kwcli
