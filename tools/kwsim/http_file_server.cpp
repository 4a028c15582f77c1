/*
 * Serves files from a root folder over a minimal HTTP/1.0. Start opens the listener and runs
 * AcceptLoop on one thread. That thread accepts a connection, serves it with Serve and closes it
 * before it polls for the next, so clients are handled strictly one after another. Serve reads the
 * request head, maps the target through DecodePath, then answers 404 or streams the file through
 * SendAll. Each request is recorded in seen_. Every wait polls in kPollMs steps and rechecks
 * stop_, so Stop is noticed within about that time.
 */
#include "http_file_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string_view>
#include <vector>

#include "listener.h"

namespace kw::sim {
namespace {

// Every blocking wait is cut into steps this long so that stop_ is rechecked between them.
constexpr int kPollMs = 100;
// A head that grows past this without its blank line is dropped with no answer.
constexpr std::size_t kMaxRequest = 8192;
// Body read and send size; the cutAfter fault is applied at this step.
constexpr std::size_t kChunk = 64 * 1024;

// Accepts both cases; -1 for any other character, which DecodePath treats as malformed.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The request target with its "%XX" escapes decoded and any query left out; empty when
// the target is malformed, holds a NUL or a ".." segment.
std::string DecodePath(std::string_view target) {
  // The query is cut before decoding, so an escaped "%3F" stays part of the path.
  if (const auto q = target.find('?'); q != std::string_view::npos) target = target.substr(0, q);
  // Only targets starting with "/" are taken; "*" or an absolute URL gives an empty path and so a
  // 404.
  if (target.empty() || target.front() != '/') return {};
  std::string path;
  for (std::size_t i = 0; i < target.size(); ++i) {
    char c = target[i];
    if (c == '%') {
      // A '%' needs two more characters: in "/a%41" (size 5), i=2 and i+2=4 is inside; "/a%4" is
      // rejected.
      if (i + 2 >= target.size()) return {};
      const int hi = HexValue(target[i + 1]), lo = HexValue(target[i + 2]);
      if (hi < 0 || lo < 0) return {};
      // "%2F" becomes '/' here, so escaped slashes also split segments for the ".." scan below.
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // A decoded NUL would cut the path short at c_str() in stat, so it is refused.
    if (c == '\0') return {};
    path += c;
  }
  // Segments are checked after decoding, so "%2e%2e" is caught. For "/a/../b" the pieces are "",
  // "a", "..", "b". start <= size also checks the last piece; when no '/' is found, end = size and
  // start becomes size + 1, which ends the loop.
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (std::string_view(path).substr(start, end - start) == "..") return {};
    start = end + 1;
  }
  return path;
}

}  // namespace

HttpFileServer::HttpFileServer(HttpFileServerConfig config) : config_(std::move(config)) {}

HttpFileServer::~HttpFileServer() {
  Stop();
}

bool HttpFileServer::Start(std::string* error) {
  listenFd_ = OpenListener(config_.address, config_.port, &port_, error);
  if (listenFd_ < 0) return false;
  stop_ = false;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

// The flag is set first so the thread leaves its poll; the listener is closed only after the join.
// Calling Stop twice does nothing more.
void HttpFileServer::Stop() {
  stop_ = true;
  if (acceptThread_.joinable()) acceptThread_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
}

void HttpFileServer::AcceptLoop() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    // A timeout and an error are treated alike: loop and recheck stop_.
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Served inline, so a second client waits in the listen backlog until this one is closed.
    Serve(fd);
    ::close(fd);
  }
}

bool HttpFileServer::SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    if (stop_) return false;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    // EINTR and EAGAIN retry; a zero return or any other error ends the send.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void HttpFileServer::Serve(int fd) {
  std::string request;
  char buf[1024];
  // A client that sends no whole request head within about five seconds is dropped.
  for (int waits = 0; request.find("\r\n\r\n") == std::string::npos; ++waits) {
    if (stop_ || waits > 50 || request.size() > kMaxRequest) return;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    request.append(buf, static_cast<std::size_t>(n));
  }
  // Only the request line is used; the header fields are ignored.
  const std::string_view line = std::string_view(request).substr(0, request.find("\r\n"));
  const std::size_t sp1 = line.find(' ');
  const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  std::string path;
  // A non-GET or malformed line leaves path empty, which is logged and answered 404.
  if (sp2 != std::string_view::npos && line.substr(0, sp1) == "GET") {
    path = DecodePath(line.substr(sp1 + 1, sp2 - sp1 - 1));
  }
  const std::string file = config_.root + path;
  struct stat st {};
  // A missing file or a directory gives 404; st supplies the body size below.
  const bool found = !path.empty() && ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  std::ifstream in;
  if (found) in.open(file, std::ios::binary);
  const int status = found && in ? 200 : 404;
  // Recorded before the answer is sent, so an observer may see it before the body arrives.
  seen_.Change([&](HttpObservations& o) {
    ++o.requests;
    o.lastPath = path;
    o.lastStatus = status;
  });
  if (status != 200) {
    static const char kNotFound[] =
        "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    SendAll(fd, kNotFound, sizeof kNotFound - 1);
    return;
  }
  // Content-Length is always the full size, even when cutAfter then sends less.
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const std::string head =
      "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
      "Content-Length: " +
      std::to_string(size) + "\r\nConnection: close\r\n\r\n";
  if (!SendAll(fd, head.data(), head.size())) return;
  std::vector<char> chunk(kChunk);
  uint64_t sent = 0;
  while (sent < size) {
    std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kChunk, size - sent));
    // With cutAfter 100000 and a 200000-byte file, 65536 bytes are sent, then 34464, and the third
    // turn returns.
    if (config_.cutAfter > 0) {
      if (sent >= config_.cutAfter) return;  // the fault: the connection closes mid-file
      want = static_cast<std::size_t>(std::min<uint64_t>(want, config_.cutAfter - sent));
    }
    in.read(chunk.data(), static_cast<std::streamsize>(want));
    const auto got = static_cast<std::size_t>(in.gcount());
    // got == 0 (file shrank or read failed) ends the answer without counting it as sent.
    if (got == 0 || !SendAll(fd, chunk.data(), got)) return;
    sent += got;
  }
  seen_.Change([](HttpObservations& o) { ++o.filesSent; });
}

}  // namespace kw::sim
