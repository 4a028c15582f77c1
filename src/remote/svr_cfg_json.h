#pragma once
// TSvrCfg as JSON, for the command-line client (output) and the simulator's server
// configuration file (input). The form:
//   {"first_count": nA, "first": [{"data": HEX, "block": HEX or null}, ...],
//    "second_count": nB, "second": [{"data": HEX}, ...],
//    "third_count": nC, "third": [{"text1": TEXT, "text2": TEXT, "value": N,
//                                  "count": n, "items": [HEX, ...]}, ...]}
// HEX is the field's bytes as lower-case hex digits; on input a shorter HEX fills the
// field's start (the rest stays 0) and the counts are taken from the arrays.
#include <nlohmann/json.hpp>
#include <string>

#include "kwsdk/kwsdk.h"

namespace kw::remote {

nlohmann::json SvrCfgToJson(const TSvrCfg& cfg);

// Makes out (released first) from j; false with error set when j is not of the form
// above (out is then empty).
bool SvrCfgFromJson(const nlohmann::json& j, TSvrCfg& out, std::string& error);

}  // namespace kw::remote
