#pragma once
#include <cstdio>
#include <string>

#include "cli.h"

namespace kwcli {

struct Command {
  const char* name;
  const char* usage;
  int (*run)(const Options&);
};

const Command* FindCommand(const char* name);
void PrintUsage(std::FILE* out);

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

// Plays channel chl into an off-screen window and saves a JPEG of the first picture
// (a name of its own when out is empty); returns the absolute path.
std::string TakeSnapshot(int handle, int chl, const std::string& out);

}  // namespace kwcli
