// Throughput of a recording kept on a record server: streamed by the record server to
// the record client (frames cut by the stream reader; and the remote player, which also
// decodes), downloaded by HTTP from the simulated device's file service and by TFTP from
// Debian's tftpd-hpa; each beside a plain loopback copy of the same file in the same run
// (read from disk, sent over a 127.0.0.1 TCP connection, written to disk), which is the
// most any transfer could reach on this machine.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "http_file_server.h"
#include "loopback_sender.h"
#include "rec_server.h"
#include "recfile/frame_linker.h"
#include "recfile/record_file.h"
#include "remote/rec_client.h"
#include "remote/rec_download.h"
#include "remote/rec_stream_reader.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
// A recording of 2048 frames of 16 KiB, a key frame every 25, 25 frames a second.
constexpr int kFrames = 2048;
constexpr uint32_t kFramePayload = 16u << 10;
constexpr std::size_t kFileBytes =
    256 + std::size_t{kFrames} * (kFramePayload + kw::stream::FrameHeadLayout::kSize);

// The file every case moves, made once, and the folder downloads go to.
struct Files {
  Files() {
    char tmpl[] = "/tmp/kw_dl_bench_XXXXXX";
    base = mkdtemp(tmpl);
    fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(base + "/served/ch0");
    kw::recfile::RecordHeader header;
    header.SetStartTime(1000);
    kw::recfile::RecordFile file;
    file.Create(Served(), header);
    kw::recfile::FrameLinker linker(file.End());
    std::vector<uint8_t> payload(kFramePayload);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 31);
    for (int i = 0; i < kFrames; ++i) {
      kw::stream::TFrameHead head;
      head.Flag = kw::stream::kMarkerVideo;
      head.Time = 1000'000'000ull + uint64_t(i) * 40'000;
      head.IsIFrame = i % 25 == 0 ? 1 : 0;
      auto unit = kw::stream::BuildFrameUnit(head, payload);
      linker.Place(unit);
      file.Append(unit);
    }
    file.Finish(1000 + kFrames / 25);
  }
  ~Files() { fs::remove_all(base); }
  std::string Served() const { return base + "/served/ch0/rec.ra2"; }
  std::string Saved() const { return base + "/saved.ra2"; }
  std::string base;
};

Files& TheFiles() {
  static Files files;
  return files;
}

void SetFileRate(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(kFileBytes) * int64_t(state.iterations()));
}

// The reference: the file read and sent by one thread, received and written by another.
void BM_PlainLoopbackCopy(benchmark::State& state) {
  Files& f = TheFiles();
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listener, 4);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  std::vector<char> buf(64 << 10);
  for (auto _ : state) {
    std::thread sender([&] {
      const int peer = ::accept(listener, nullptr, nullptr);
      std::ifstream in(f.Served(), std::ios::binary);
      std::vector<char> chunk(64 << 10);
      while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
        const char* p = chunk.data();
        std::size_t left = std::size_t(in.gcount());
        while (left > 0) {
          const ssize_t n = ::send(peer, p, left, MSG_NOSIGNAL);
          if (n <= 0) break;
          p += n;
          left -= std::size_t(n);
        }
      }
      ::close(peer);
    });
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::ofstream out(f.Saved(), std::ios::binary);
    ssize_t n;
    while ((n = ::recv(s, buf.data(), buf.size(), 0)) > 0) out.write(buf.data(), n);
    out.close();
    ::close(s);
    sender.join();
  }
  ::close(listener);
  SetFileRate(state);
}
BENCHMARK(BM_PlainLoopbackCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void RunDownloads(benchmark::State& state, const std::string& url) {
  for (auto _ : state) {
    kw::remote::DownloadRequest r;
    r.url = url;
    r.localPath = TheFiles().Saved();
    const auto result = kw::remote::Download(r);
    if (result.status != kw::remote::DownloadStatus::kDone || result.bytes != kFileBytes) {
      state.SkipWithError(("download failed: " + result.error).c_str());
      return;
    }
  }
  SetFileRate(state);
}

void BM_HttpDownload(benchmark::State& state) {
  kw::sim::HttpFileServerConfig c;
  c.root = TheFiles().base + "/served";
  kw::sim::HttpFileServer server(c);
  std::string error;
  if (!server.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  RunDownloads(state, kw::remote::HttpUrl("127.0.0.1", server.Port(), "/ch0/rec.ra2"));
}
BENCHMARK(BM_HttpDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

// tftpd-hpa on a free port of 127.0.0.1 for the length of one case.
class TftpServer {
 public:
  TftpServer(const std::string& root) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    port_ = ntohs(a.sin_port);
    std::vector<std::string> argv = {"/usr/sbin/in.tftpd",
                                     "--foreground",
                                     "--listen",
                                     "--address",
                                     "127.0.0.1:" + std::to_string(port_),
                                     "--user",
                                     "root",
                                     "--secure",
                                     root};
    std::vector<char*> args;
    for (auto& s : argv) args.push_back(s.data());
    args.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);  // its own group, killed whole
    if (posix_spawn(&pid_, args[0], nullptr, &attr, args.data(), environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
  }
  ~TftpServer() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  uint16_t Port() const { return port_; }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

void BM_TftpDownload(benchmark::State& state) {
  if (!fs::exists("/usr/sbin/in.tftpd") || geteuid() != 0) {
    state.SkipWithError("needs tftpd-hpa and root");
    return;
  }
  TftpServer server(TheFiles().base + "/served");
  const std::string url = kw::remote::TftpUrl("127.0.0.1", server.Port(), "/ch0/rec.ra2");
  // Ready once a first transfer goes through.
  bool ready = false;
  for (int i = 0; i < 50 && server.Started() && !ready; ++i) {
    kw::remote::DownloadRequest r;
    r.url = url;
    r.localPath = TheFiles().Saved();
    ready = kw::remote::Download(r).status == kw::remote::DownloadStatus::kDone;
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!ready) {
    state.SkipWithError("tftpd-hpa did not serve");
    return;
  }
  RunDownloads(state, url);
}
BENCHMARK(BM_TftpDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

// The record server sends the file as fast as the connection takes it; the client logs
// in, opens and starts the file and cuts the stream into frames until the last one.
void BM_RemoteStream(benchmark::State& state) {
  kw::sim::RecServerConfig c;
  c.dir = TheFiles().base + "/served";
  c.unpaced = true;
  kw::sim::RecServer server(c);
  if (!server.Start()) {
    state.SkipWithError(server.LastError().c_str());
    return;
  }
  const kw::remote::RecServerLogin login{"127.0.0.1", static_cast<uint16_t>(server.Port()), "admin",
                                         "admin", "127.0.0.1"};
  kw::remote::RecSearchRequest search;
  search.devAddress = login.devAddress;
  search.to = INT32_MAX;
  std::vector<uint8_t> buf(64 << 10);
  for (auto _ : state) {
    kw::remote::RecClient client;
    if (client.Connect(login) != kw::remote::RecStatus::kOk) {
      state.SkipWithError("login failed");
      return;
    }
    const auto found = client.Search(search);
    if (found.entries.size() != 1 || !client.Open(found.entries[0]) ||
        client.Start(found.entries[0]) != kw::remote::RecStatus::kOk) {
      state.SkipWithError("open failed");
      return;
    }
    kw::remote::RecStreamReader reader;
    uint64_t frameBytes = 0;
    while (reader.Frames() < kFrames) {
      const long n = client.Socket().WaitAndReadOnce(buf, 2000);
      if (n <= 0) {
        state.SkipWithError("the stream ended early");
        return;
      }
      reader.Feed(std::span<const uint8_t>(buf.data(), std::size_t(n)),
                  [&](std::span<const uint8_t> f) { frameBytes += f.size(); });
    }
    benchmark::DoNotOptimize(frameBytes);
    client.Close();
  }
  SetFileRate(state);
}
BENCHMARK(BM_RemoteStream)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
