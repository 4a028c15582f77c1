#include "session.h"

#include "kwsdk/kwsdk.h"

namespace kwcli {

Session::Session(const Options& o, const Prepare& prepare) {
  if (!KwNet_Init(&handle_, o.devType, 0))
    throw CliError("device type " + std::to_string(o.devType) + " is not supported");
  if (prepare) {
    try {
      prepare(handle_);
    } catch (...) {
      KwNet_Free(handle_);
      handle_ = 0;
      throw;
    }
  }
  if (!KwNet_Connect(handle_, o.user.c_str(), o.password.c_str(), o.host.c_str(), o.host.c_str(),
                     o.port, o.timeoutMs)) {
    KwNet_Free(handle_);
    handle_ = 0;
    throw CliError("cannot log in to " + o.host + ":" + std::to_string(o.port) +
                   " (no device answering, or user/password refused)");
  }
}

Session::~Session() {
  if (handle_) KwNet_Free(handle_);
}

}  // namespace kwcli
