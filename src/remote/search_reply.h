#pragma once
// SearchReply: one device found by the LAN search, as both device families' replies are
// reported (the callback's ten arguments). The texts are NUL-terminated copies of the
// reply's fields (c_str()).
#include <string>

namespace kw::remote {

struct SearchReply {
  int devType = 0;   // 11, 13 or 14 from a family-A device; 12 for every family-B device
  int channels = 0;  // video channels
  int dataPort = 0;  // command port
  int webPort = 0;
  std::string name;
  std::string ip;  // dotted text
  std::string mac;
  std::string mask;
  std::string gateway;
  std::string dns;
};

}  // namespace kw::remote
