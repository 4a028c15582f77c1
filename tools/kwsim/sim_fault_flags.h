#pragma once
// The fault switches of SimFaults and SimFaultsB as kwsim command-line options, set
// from the start.
#include <string>
#include <string_view>

#include "sim_config.h"
#include "sim_config_b.h"

namespace kw::sim {

// One line of the help text: the option and its value, then the help in a column.
std::string HelpLine(std::string_view option, std::string_view help);

// The fault options for the usage text, one line each.
std::string FaultOptionsUsage();

// When arg names a fault option, sets its switch in faults (its number taken from
// value, which is null when no argument follows) and returns how many arguments it
// took: 1, or 2 with the number. A missing or bad number gives -1 with error set. An
// argument that is no fault option gives 0.
int ParseFaultOption(std::string_view arg, const char* value, SimFaults& faults,
                     std::string& error);
// The same with the family-B switches (the options starting with --b-) set in faultsB.
int ParseFaultOption(std::string_view arg, const char* value, SimFaults& faults,
                     SimFaultsB& faultsB, std::string& error);

}  // namespace kw::sim
