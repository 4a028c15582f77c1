#pragma once
// HttpFileServer: the device's download service. Answers "GET <path>" with the file at
// <root><path>, so a recording the record server names "/ch0/a.ra2" is fetched as
// http://<device>:<port>/ch0/a.ra2. One connection at a time, each closed after its answer
// (HTTP/1.0 style); paths that leave the root ("..") or name no regular file get 404.
//
// Threads: Start runs the accept thread, which also serves each connection; Stop (or the
// destructor) ends a transfer in progress and joins it. The observations may be read
// from any thread.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "watched.h"

namespace kw::sim {

struct HttpFileServerConfig {
  std::string address = "127.0.0.1";
  uint16_t port = 0;  // 0: a free one
  std::string root;   // the folder the paths are looked up in
  // A fault for tests: after this many bytes of a file's body the connection is closed
  // (0: files are sent whole).
  uint64_t cutAfter = 0;
};

struct HttpObservations {
  int requests = 0;      // requests answered, whatever the answer
  int filesSent = 0;     // whole files sent
  std::string lastPath;  // the path of the last request, as decoded
  int lastStatus = 0;    // its answer's status code
};

class HttpFileServer {
 public:
  explicit HttpFileServer(HttpFileServerConfig config);
  ~HttpFileServer();
  HttpFileServer(const HttpFileServer&) = delete;
  HttpFileServer& operator=(const HttpFileServer&) = delete;

  // Listens and starts serving; false with *error when the port cannot be opened.
  bool Start(std::string* error);
  void Stop();
  uint16_t Port() const { return port_; }
  const Watched<HttpObservations>& Observations() const { return seen_; }

 private:
  void AcceptLoop();
  void Serve(int fd);
  // Sends the whole buffer, polling for the stop flag; false when the peer or Stop ended it.
  bool SendAll(int fd, const char* data, std::size_t size);

  HttpFileServerConfig config_;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptThread_;
  Watched<HttpObservations> seen_;
};

}  // namespace kw::sim
