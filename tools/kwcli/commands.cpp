/*
 * Holds the table of kwcli's commands and answers lookups and help text from it. Each entry gives
 * a name, its usage lines, the options it takes besides kCommonOptions, its minimum and maximum
 * counts of positional arguments, and the function that runs it. main finds the entry by the first
 * argument, ParseOptions checks the options and argument counts against that entry, and the
 * entry's function runs. PrintUsage prints every usage text in table order, followed by the exit
 * codes.
 */
#include "commands.h"

#include <cstring>

namespace kwcli {
namespace {

// Table order is the order of the help text. Continuation lines carry their own leading spaces,
// because PrintUsage indents only the first line by two. That is why "  cfg set" lines up under
// "cfg get". Options are space-separated names: "chl=" takes a value and "force" is a switch.
// Argument counts include subcommands: time takes 1..2, as in "time get" or "time set 100", and
// remote takes 1..2, as in "remote search" or "remote play NAME".
const Command kCommands[] = {
    {"info", "info [--json]                 device model, type, firmware, channels", "json", 0, 0,
     RunInfo},
    {"cfg",
     "cfg get RECORD [--chl N]       print a configuration record as JSON\n"
     "  cfg set RECORD --json FILE [--chl N]  write fields from a JSON file",
     "chl= json=", 2, 2, RunCfg},
    {"time", "time get | time set [SECONDS] device clock (set: now when no value)", "", 1, 2,
     RunTime},
    {"reboot", "reboot                        restart the device", "", 0, 0, RunReboot},
    {"default", "default                       restore the device's factory settings", "", 0, 0,
     RunDefault},
    {"serial", "serial HEX                    pass bytes to the device's serial port", "", 1, 1,
     RunSerial},
    {"ptz",
     "ptz CMD [--chl N] [--speed N] [--preset N]  drive the channel's PTZ head; CMD is\n"
     "      a number 0..48 or a name such as PTZ_Up, up, ZoomIn, GotoPoint",
     "chl= speed= preset=", 1, 1, RunPtz},
    {"upload", "upload FILE --kind N          send a file (2 = firmware, else PTZ file)",
     "kind=", 1, 1, RunUpload},
    {"watch", "watch [--seconds N]           print alarms and frame rates until Ctrl-C",
     "seconds=", 0, 0, RunWatch},
    {"snapshot",
     "snapshot [--chl N] [--out FILE] [--force]  save a JPEG of the live picture (--force:\n"
     "                              replace an existing FILE)",
     "chl= out= force", 0, 0, RunSnapshot},
    {"play",
     "play [--seconds N] [--png DIR] [--chl N] [--sub]  decode and draw off-screen, a PNG a\n"
     "                              second; --sub: the channel's sub-stream",
     "seconds= png= chl= sub", 0, 0, RunPlay},
    {"file",
     "file info FILE [--json]       header, frame counts, key spacing, damage of a record file\n"
     "  file play FILE [--png DIR] [--speed N]  play a record file off-screen to its end,\n"
     "                              a PNG a second; --speed N winds key frames N times fast",
     "json png= speed=", 2, 2, RunFile},
    {"convert",
     "convert FILE OUT.{avi,mp4,mkv} [--force]  copy a record file's frames into AVI, MP4\n"
     "                              or MKV (--force: replace an existing OUT)",
     "force", 2, 2, RunConvert},
    {"record",
     "record --seconds N --out DIR [--chl C] [--alarm] [--prealarm S]  record channel C\n"
     "                              (0) for N seconds into the folder DIR; --alarm: as\n"
     "                              an alarm recording, --prealarm S: from S seconds before it",
     "seconds= out= chl= alarm prealarm=", 0, 0, RunRecord},
    {"remote",
     "remote search [--dev ADDR] [--chl N] [--alarm] [--from T] [--to T] [--json]  list the\n"
     "                              files of a record server (--port: its port; T: YYYY-MM-DD\n"
     "                              [hh:mm:ss] or seconds)\n"
     "  remote play NAME [search options] [--seconds N] [--png DIR] [--speed N] [--seek BYTES]\n"
     "                              stream a file off-screen to its end or for N seconds\n"
     "  remote download NAME [--dev ADDR] [--out DIR]  fetch a file: by TFTP from the server\n"
     "                              (--tftp-port, 3002), by HTTP from the device when --dev\n"
     "                              is the server (--http-port, 80); into DIR or the\n"
     "                              program's Download folder\n"
     "  remote backfill --from T --to T --out DIR [--chl N] [--alarm] [--dev ADDR]  fetch the\n"
     "                              device's recordings for the stretches DIR has no record\n"
     "                              file for, cut to those stretches, into DIR",
     "dev= chl= alarm from= to= json seconds= png= speed= seek= out= tftp-port= http-port=", 1, 2,
     RunRemote},
    {"demo", "demo [--out DIR] [--seconds N] start a simulator here and tour it (files into DIR)",
     "out= seconds=", 0, 0, RunDemo},
    {"search",
     "search [--seconds N] [--json] [--local IP]  find the devices of the local network\n"
     "                              (both families), waiting N (3) seconds for answers;\n"
     "                              --local: send from this local address",
     "seconds= json local=", 0, 0, RunSearch},
    {"talk",
     "talk --seconds N [--udp]      send the capture device's sound to the device for N s\n"
     "                              (over TCP; --udp: as datagrams) and count what went out",
     "seconds= udp", 0, 0, RunTalk},
    {"mgr",
     "mgr cfg --server HOST [--port N] [--client-id N] [--seconds N]  log in to a\n"
     "                              management server (--user, --password) and print its\n"
     "                              configuration as JSON; waits N (5) seconds for it",
     "server= client-id= seconds=", 1, 1, RunMgr},
};

}  // namespace

// Linear search with an exact, case-sensitive compare. An unknown name returns null, which main
// reports as an unknown command.
const Command* FindCommand(const char* name) {
  for (const Command& c : kCommands)
    if (!std::strcmp(c.name, name)) return &c;
  return nullptr;
}

// Prints the whole usage field, so every line of a multi-line usage is printed, but only the first
// gets the "usage: kwcli" prefix.
void PrintCommandUsage(const Command& command, std::FILE* out) {
  std::fprintf(out, "usage: kwcli %s\n", command.usage);
}

// The common options described here are the ones kCommonOptions lets ParseOptions accept for every
// command.
void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: kwcli COMMAND [options]\n\n"
               "common options: --host ADDR (127.0.0.1) --port N (3001) --user U --password P\n"
               "                --type N (device type; default: the device's own, after login)\n"
               "                --timeout MS (5000): bounds connecting, the login answer (at\n"
               "                most 3000 ms), and the wait for the first picture or frame of\n"
               "                snapshot and record\n\ncommands:\n");
  for (const Command& c : kCommands) std::fprintf(out, "  %s\n", c.usage);
  std::fprintf(out,
               "\nA lost device connection is told on stderr at once; the session reconnects by\n"
               "itself. --json puts one JSON document on stdout and nothing else.\n\n"
               "exit codes:\n");
  // Each exit code from kExitCodes is printed right-aligned in three columns, next to its text.
  for (const ExitCodeText& e : kExitCodes) std::fprintf(out, "  %3d  %s\n", e.code, e.text);
}

}  // namespace kwcli
