#include "remote/rec_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/file_util.h"

namespace kw::remote {
namespace {

constexpr long kTftpBlockSize = 1468;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool KeptInUrl(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

std::string EscapePath(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    if (KeptInUrl(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The state of one transfer, seen by libcurl's callbacks.
struct Transfer {
  const DownloadRequest& request;
  std::FILE* file = nullptr;
  uint64_t bytes = 0;
  uint64_t reported = UINT64_MAX;
  bool writeFailed = false;
  bool cancelled = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (std::fwrite(data, 1, n, t.file) != n) {
    t.writeFailed = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  t.bytes += n;
  return n;
}

int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.request.cancel && t.request.cancel->load()) {
    t.cancelled = true;
    return 1;  // libcurl ends the transfer as aborted
  }
  const uint64_t whole = total > 0 ? static_cast<uint64_t>(total) : t.request.expectedSize;
  const uint64_t so_far = now > 0 ? static_cast<uint64_t>(now) : 0;
  if (t.request.progress && so_far != t.reported) {
    t.reported = so_far;
    t.request.progress(so_far, whole);
  }
  return 0;
}

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void RemovePartial(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace

std::string DownloadFolder() {
  return DataFolder() + "Download/";
}

std::string LocalFileName(std::string_view serverName) {
  std::string name;
  if (!serverName.empty() && serverName.front() == '/') {
    name.assign(serverName);
    for (char& c : name) {
      if (c == '/') c = '_';
    }
  } else {
    const std::size_t slash = serverName.find_last_of('/');
    name.assign(slash == std::string_view::npos ? serverName : serverName.substr(slash + 1));
  }
  // A NUL cut the name short on the wire; what follows it is no part of the name.
  if (const std::size_t nul = name.find('\0'); nul != std::string::npos) name.resize(nul);
  if (name.empty() || name == "." || name == "..") return {};
  return name;
}

bool DownloadsByHttp(std::string_view serverAddress, std::string_view deviceAddress) {
  return serverAddress == deviceAddress;
}

std::string TftpUrl(std::string_view host, int port, std::string_view serverName) {
  // The first "/" of a TFTP URL's path separates it from the host; the file name asked
  // for is everything after it, a leading "/" of the server name included.
  return "tftp://" + std::string(host) + ":" + std::to_string(port) + "/" + EscapePath(serverName);
}

std::string HttpUrl(std::string_view host, int port, std::string_view serverName) {
  std::string path = EscapePath(serverName);
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return "http://" + std::string(host) + ":" + std::to_string(port) + path;
}

std::string PartialPath(const std::string& localPath) {
  return localPath + ".part";
}

DownloadResult Download(const DownloadRequest& request) {
  DownloadResult result;
  if (request.localPath.empty() || request.url.empty()) {
    result.error = "no source or no local file name";
    return result;
  }
  InitCurlOnce();
  const std::string partial = PartialPath(request.localPath);
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(partial.c_str(), "wb"));
  if (!file) {
    result.error = "cannot create " + partial;
    return result;
  }
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) {
    file.reset();
    RemovePartial(partial);
    result.error = "cannot start a transfer";
    return result;
  }
  Transfer t{request, file.get()};
  char curlError[CURL_ERROR_SIZE] = {};
  const long stallSeconds = std::max(1L, static_cast<long>((request.stallTimeoutMs + 999) / 1000));
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "tftp,http");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, curlError);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.stallTimeoutMs));
  // Less than one byte a second over the stall time ends the transfer: a server that
  // went away mid-file never keeps the caller waiting.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stallSeconds);
  // TFTP blocks of 1468 bytes fill one Ethernet frame; a server that does not take the
  // option answers with its 512-byte blocks and the transfer goes on with those.
  curl_easy_setopt(c, CURLOPT_TFTP_BLKSIZE, kTftpBlockSize);
  const CURLcode code = curl_easy_perform(c);
  result.bytes = t.bytes;
  const bool flushed = std::fflush(file.get()) == 0 && !std::ferror(file.get());
  file.reset();

  if (code == CURLE_OK && flushed) {
    std::error_code ec;
    std::filesystem::rename(partial, request.localPath, ec);
    if (!ec) {
      if (request.progress && t.reported != t.bytes) request.progress(t.bytes, t.bytes);
      result.status = DownloadStatus::kDone;
      return result;
    }
    result.error = "cannot rename " + partial + ": " + ec.message();
  } else if (t.cancelled) {
    result.status = DownloadStatus::kCancelled;
    result.error = "cancelled";
  } else if (t.writeFailed || !flushed) {
    result.error = "cannot write " + partial;
  } else {
    result.error = curlError[0] ? curlError : curl_easy_strerror(code);
  }
  RemovePartial(partial);
  return result;
}

}  // namespace kw::remote
