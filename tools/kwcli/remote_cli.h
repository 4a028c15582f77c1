#pragma once
// What the "remote" subcommands share: the record server named by the common options
// (--dev: the device whose records are asked for, else the server itself), times given
// on the command line, the exit code of a failed request, and one search.
#include <cstdint>
#include <string>

#include "cli.h"
#include "remote/rec_client.h"

namespace kwcli {

kw::remote::RecServerLogin RemoteLogin(const Options& o);
// Seconds since 1970 (local) of "YYYY-MM-DD", "YYYY-MM-DD hh:mm:ss" or a plain number;
// a usage error names `what` otherwise.
int32_t ParseTime(const std::string& text, const char* what);
// --from and --to, or the widest window.
int32_t SearchFrom(const Options& o);
int32_t SearchTo(const Options& o);
// Throws the CliError of a failed request (its exit code by the status).
void Require(kw::remote::RecStatus s, const std::string& what);
// Logs in and searches --chl (0) and the record type (--alarm) from..to.
kw::remote::RecSearchResult RemoteSearch(const Options& o, int32_t from, int32_t to);

int RunRemoteDownload(const Options& o);
int RunRemoteBackfill(const Options& o);

}  // namespace kwcli
