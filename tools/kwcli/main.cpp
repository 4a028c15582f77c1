// kwcli: command-line client for KwSDK devices.
#include <cstdio>
#include <cstring>
#include <exception>

#include "cli.h"
#include "commands.h"

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
      !std::strcmp(argv[1], "help")) {
    kwcli::PrintUsage(stdout);
    return argc < 2 ? 2 : 0;
  }
  const kwcli::Command* cmd = kwcli::FindCommand(argv[1]);
  if (!cmd) {
    std::fprintf(stderr, "kwcli: unknown command '%s' (try kwcli --help)\n", argv[1]);
    return 2;
  }
  try {
    kwcli::Options o = kwcli::ParseOptions(argc, argv, 2);
    return cmd->run(o);
  } catch (const kwcli::CliError& e) {
    std::fprintf(stderr, "kwcli: %s\n", e.what());
    return e.code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kwcli: %s\n", e.what());
    return 1;
  }
}
