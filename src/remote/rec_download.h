#pragma once
// Downloads of recordings kept on a record server or a device: by TFTP from the record
// server (port 3002), or by HTTP from the device when the server and the device are the
// same host. A download is written to "<local name>.part" and renamed to its final name
// only when the transfer finished, so a cut or cancelled download never leaves a partial
// file under the final name; the partial file is removed.
//
// Threads: Download blocks the calling thread until the transfer ends (done, failed, a
// stall beyond the request's limit, or cancelled); progress runs on that thread with no
// library lock held. Any number of downloads may run at once on different threads.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kw::remote {

// The record server's TFTP port and how long a TFTP transfer may stay silent.
inline constexpr uint16_t kTftpPort = 3002;
inline constexpr int kTftpReceiveTimeoutMs = 4000;

// The folder downloads go to: the host program's data folder + "Download/".
std::string DownloadFolder();

// The local file name of a server file name: a name starting with "/" has every "/"
// replaced by "_" ("/rec/ch0/a.ra2" → "_rec_ch0_a.ra2"); any other name gives its file
// part ("rec/a.ra2" → "a.ra2"). Empty when no usable name remains (an empty name, a
// name ending in "/", "." or "..").
std::string LocalFileName(std::string_view serverName);

// True when the recording is fetched by HTTP from the device: the record server and the
// device are the same host.
bool DownloadsByHttp(std::string_view serverAddress, std::string_view deviceAddress);

// "tftp://host:port/<name>" and "http://host:port<name>", with the characters of the
// name that a URL cannot carry percent-escaped ("/" kept). The TFTP request carries the
// server name as it stands.
std::string TftpUrl(std::string_view host, int port, std::string_view serverName);
std::string HttpUrl(std::string_view host, int port, std::string_view serverName);

enum class DownloadStatus { kDone, kCancelled, kFailed };

struct DownloadResult {
  DownloadStatus status = DownloadStatus::kFailed;
  uint64_t bytes = 0;  // bytes received
  std::string error;   // empty when done
};

struct DownloadRequest {
  std::string url;        // from TftpUrl or HttpUrl
  std::string localPath;  // the final name
  // The size the file entry gave; the progress total when the server names none.
  uint64_t expectedSize = 0;
  // Called as bytes arrive: bytes so far and the total (0 when unknown).
  std::function<void(uint64_t bytes, uint64_t total)> progress;
  // Set from any thread to end the transfer; it ends within about a second.
  const std::atomic<bool>* cancel = nullptr;
  // A transfer that receives nothing for this long fails; also the connect limit.
  int stallTimeoutMs = kTftpReceiveTimeoutMs;
};

DownloadResult Download(const DownloadRequest& request);

// The partial file a download of localPath writes before it is renamed.
std::string PartialPath(const std::string& localPath);

}  // namespace kw::remote
