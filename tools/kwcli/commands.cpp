#include "commands.h"

#include <cstring>

namespace kwcli {
namespace {

const Command kCommands[] = {
    {"info", "info                          device model, type, firmware, channels", RunInfo},
    {"cfg",
     "cfg get RECORD [--chl N]       print a configuration record as JSON\n"
     "  cfg set RECORD --json FILE [--chl N]  write fields from a JSON file",
     RunCfg},
    {"time", "time get | time set [SECONDS] device clock (set: now when no value)", RunTime},
    {"reboot", "reboot                        restart the device", RunReboot},
    {"default", "default                       restore the device's factory settings", RunDefault},
    {"serial", "serial HEX                    pass bytes to the device's serial port", RunSerial},
    {"ptz",
     "ptz CMD [--chl N] [--speed N] [--preset N]  drive the channel's PTZ head; CMD is\n"
     "      a number 0..48 or a name such as PTZ_Up, up, ZoomIn, GotoPoint",
     RunPtz},
    {"upload", "upload FILE --kind N          send a file (2 = firmware, else PTZ file)",
     RunUpload},
    {"watch", "watch [--seconds N]           print alarms and frame rates until Ctrl-C", RunWatch},
    {"snapshot", "snapshot [--chl N] [--out FILE] save a JPEG of the live picture", RunSnapshot},
    {"play",
     "play [--seconds N] [--png DIR] [--chl N] [--sub]  decode and draw off-screen, a PNG a\n"
     "                              second; --sub: the channel's sub-stream",
     RunPlay},
    {"file",
     "file info FILE [--json]       header, frame counts, key spacing, damage of a record file\n"
     "file play FILE [--png DIR] [--speed N]  play a record file off-screen to its end,\n"
     "                              a PNG a second; --speed N winds key frames N times fast",
     RunFile},
    {"convert", "convert FILE OUT.{avi,mp4,mkv} copy a record file's frames into AVI, MP4 or MKV",
     RunConvert},
    {"record",
     "record --seconds N --out DIR [--chl C] [--alarm] [--prealarm S]  record channel C\n"
     "                              (0) for N seconds into DIR/<address>_<port>/; --alarm: as\n"
     "                              an alarm recording, --prealarm S: from S seconds before it",
     RunRecord},
    {"demo", "demo [--out DIR]              start a simulator here and tour it (files into DIR)",
     RunDemo},
};

}  // namespace

const Command* FindCommand(const char* name) {
  for (const Command& c : kCommands)
    if (!std::strcmp(c.name, name)) return &c;
  return nullptr;
}

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: kwcli COMMAND [options]\n\n"
               "common options: --host ADDR (127.0.0.1) --port N (3001) --user U --password P\n"
               "                --type N (device type, 11) --timeout MS (5000)\n\ncommands:\n");
  for (const Command& c : kCommands) std::fprintf(out, "  %s\n", c.usage);
}

}  // namespace kwcli
