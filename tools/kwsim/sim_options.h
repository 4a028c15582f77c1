#pragma once
// The kwsim program's command line. One table of options drives both the parser and the
// help text, so every option the program takes is listed with its default.
#include <cstdint>
#include <span>
#include <string>

#include "rec_server.h"
#include "sim_config.h"
#include "sim_config_b.h"

namespace kw::sim {

// The device's usual data port, where clients look for it unless told otherwise.
inline constexpr uint16_t kDefaultDataPort = 3001;

// Everything the program runs with.
struct ProgramOptions {
  ProgramOptions() { config.port = kDefaultDataPort; }

  SimConfig config;  // users are filled from user and password by ParseCommandLine
  SimFaults faults;
  // Which device runs: family A ('a', the default) or family B ('b', see ConfigB).
  char family = 'a';
  SimFaultsB faultsB;
  // Family B: the alarm kind SIGUSR1 raises (2 motion detection).
  int bAlarmKind = 2;
  bool sizeGiven = false;  // --size was given
  // The built-in administrator account; operator/operator and guest/guest stay.
  std::string user = "admin";
  std::string password = "admin";
  // The alarm SIGUSR1 raises and SIGUSR2 clears: its kind (1 motion detection) and channel.
  int alarmType = 1;
  int alarmChannel = 0;
  // Answer LAN search requests, reporting this address (empty: no answers).
  std::string lanSearchIp;
  // The management server: its port (-1: none runs; 0: a free one) and the JSON file of
  // the configuration it hands out (empty: a small built-in sample).
  int mgrPort = -1;
  std::string mgrCfgPath;
  // The record server: runs when rec.dir is given (users and --refuse-login as the
  // device's).
  RecServerConfig rec;
  // The device's HTTP download service for the files under rec.dir (-1: none; 0: a free
  // port).
  int httpPort = -1;
};

struct ParsedCommandLine {
  enum class Outcome { Run, Help, Error };
  Outcome outcome = Outcome::Run;
  ProgramOptions options;
  std::string error;  // with Outcome::Error: what was wrong, one line
};

// Parses the arguments after the program name.
ParsedCommandLine ParseCommandLine(std::span<const char* const> args);

// The family-B device of the options: port, bind address, users, clip, seed, and the
// test picture (H.264; --size or 704x576, --fps).
SimConfigB ConfigB(const ProgramOptions& o);

// The usage line (wrapped) and the full help text, both ending in a newline.
std::string UsageText();
std::string HelpText();

}  // namespace kw::sim
