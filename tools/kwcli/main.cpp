// kwcli: command-line client for KwSDK devices.
#include <cstdio>
#include <cstring>
#include <exception>

#include "cli.h"
#include "commands.h"
#include "kwsdk/kwsdk.h"
#include "progress.h"

int main(int argc, char** argv) {
  using namespace kwcli;
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
      !std::strcmp(argv[1], "help")) {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? kExitUsage : kExitOk;
  }
  const Command* cmd = FindCommand(argv[1]);
  if (!cmd) {
    std::fprintf(stderr, "kwcli: unknown command '%s' (try kwcli --help)\n", argv[1]);
    return kExitUsage;
  }
  // The tool tells what happened in its own words; of the library's log only errors
  // are shown.
  Kw_SetLogCallback(nullptr, 1, 0);
  try {
    const Options o = ParseOptions(argc, argv, 2, *cmd);
    return cmd->run(o);
  } catch (const CliError& e) {
    // An error starts on a line of its own, also when a progress bar was being drawn.
    EndProgressLine();
    std::fprintf(stderr, "kwcli: %s\n", e.what());
    if (e.code == kExitUsage) PrintCommandUsage(*cmd, stderr);
    return e.code;
  } catch (const std::exception& e) {
    EndProgressLine();
    std::fprintf(stderr, "kwcli: %s\n", e.what());
    return kExitFailure;
  }
}
