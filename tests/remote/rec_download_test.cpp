// Downloads of recordings: the local names, the URLs, and transfers from the simulated
// device's HTTP service and from a real TFTP server (tftpd-hpa), whole, refused, cut off
// and cancelled. A download that does not finish leaves no file behind, neither under
// its final name nor as a partial one.
#include "remote/rec_download.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "http_file_server.h"
#include "support/free_port.h"
#include "support/wait_util.h"
#include "tools/child_process.h"

namespace kw::remote {
namespace {

namespace fs = std::filesystem;

// A name starting with '/' keeps every component, each separator becoming '_'. A relative name
// keeps only its last component. A trailing '/', a last component of "..", or an empty name gives
// an empty local name.
TEST(RecDownloadNames, LocalFileNames) {
  const struct {
    const char* server;
    const char* local;
  } cases[] = {
      {"/rec/ch0/a.ra2", "_rec_ch0_a.ra2"},
      {"rec/ch0/a.ra2", "a.ra2"},
      {"a.ra2", "a.ra2"},
      {"/a.ra2", "_a.ra2"},
      {"/../../etc/passwd", "_.._.._etc_passwd"},  // no separator survives
      {"rec/", ""},
      {"rec/..", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalFileName(c.server), c.local) << c.server;
}

// TftpUrl keeps the leading '/' after the port, giving "//", and percent-encodes the space.
// HttpUrl percent-encodes '?' so it is not read as a query. DownloadsByHttp holds for equal
// addresses and fails for different ones.
TEST(RecDownloadNames, UrlsAndTheChoiceOfService) {
  EXPECT_EQ(TftpUrl("10.0.0.5", kTftpPort, "/rec/ch0/a.ra2"),
            "tftp://10.0.0.5:3002//rec/ch0/a.ra2");
  EXPECT_EQ(TftpUrl("10.0.0.5", kTftpPort, "a b.ra2"), "tftp://10.0.0.5:3002/a%20b.ra2");
  EXPECT_EQ(HttpUrl("10.0.0.6", 80, "/rec/ch0/a.ra2"), "http://10.0.0.6:80/rec/ch0/a.ra2");
  EXPECT_EQ(HttpUrl("10.0.0.6", 8080, "a?.ra2"), "http://10.0.0.6:8080/a%3F.ra2");
  EXPECT_TRUE(DownloadsByHttp("10.0.0.6", "10.0.0.6"));
  EXPECT_FALSE(DownloadsByHttp("10.0.0.5", "10.0.0.6"));
}

// A folder of files to serve and a folder to download into, both removed at the end.
class DownloadFolders : public ::testing::Test {
 protected:
  // mkdtemp gives each test its own folder. Group and others then lose write permission on it.
  void SetUp() override {
    char tmpl[] = "/tmp/kw_download_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    fs::permissions(base_, fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    served_ = base_ + "/served";
    saved_ = base_ + "/saved";
    fs::create_directories(served_ + "/rec/ch0");
    fs::create_directories(saved_);
  }
  void TearDown() override { fs::remove_all(base_); }

  // Writes size pseudo-random bytes to <served>/<name> and returns them.
  std::vector<char> Serve(const std::string& name, std::size_t size) {
    // Seeding with size makes a given size always yield the same bytes. Random content exposes
    // misplaced or repeated blocks that a fixed pattern could hide.
    std::vector<char> bytes(size);
    std::mt19937 rng(static_cast<unsigned>(size));
    for (char& b : bytes) b = static_cast<char>(rng());
    std::ofstream(served_ + name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(size));
    return bytes;
  }
  // A missing file reads as an empty vector, which differs from any served content.
  static std::vector<char> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Nothing of a download of path is on disk.
  static void ExpectNothingLeft(const std::string& path) {
    // A failed download must leave neither the final file nor the one at PartialPath.
    EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_FALSE(fs::exists(PartialPath(path))) << PartialPath(path);
  }

  std::string base_, served_, saved_;
};

// bytes keeps every progress count in call order; total keeps the last total reported.
struct Seen {
  std::vector<uint64_t> bytes;
  uint64_t total = 0;
};

// The progress callback holds seen by reference, so seen must outlive the download. expected
// defaults to 0.
DownloadRequest Request(const std::string& url, const std::string& local, Seen& seen,
                        uint64_t expected = 0) {
  DownloadRequest r;
  r.url = url;
  r.localPath = local;
  r.expectedSize = expected;
  r.progress = [&seen](uint64_t bytes, uint64_t total) {
    seen.bytes.push_back(bytes);
    seen.total = total;
  };
  return r;
}

// The counts must never fall, and the last one must equal the full size.
void ExpectRisingTo(const Seen& seen, uint64_t size) {
  ASSERT_FALSE(seen.bytes.empty());
  for (std::size_t i = 1; i < seen.bytes.size(); ++i) EXPECT_GE(seen.bytes[i], seen.bytes[i - 1]);
  EXPECT_EQ(seen.bytes.back(), size);
}

class HttpDownload : public DownloadFolders {
 protected:
  // Replacing server_ stops any earlier server first. A nonzero cutAfter, as in the failure cases,
  // cuts the transfer after that many bytes.
  void StartServer(uint64_t cutAfter = 0) {
    sim::HttpFileServerConfig c;
    c.root = served_;
    c.cutAfter = cutAfter;
    server_ = std::make_unique<sim::HttpFileServer>(c);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
  }
  std::string Url(const std::string& name) const {
    return HttpUrl("127.0.0.1", server_->Port(), name);
  }
  std::unique_ptr<sim::HttpFileServer> server_;
};

TEST_F(HttpDownload, AWholeFileArrivesUnderItsFinalNameWithProgress) {
  const auto bytes = Serve("/rec/ch0/a.ra2", 3 << 20);
  StartServer();
  const std::string local = saved_ + "/" + LocalFileName("/rec/ch0/a.ra2");
  Seen seen;
  const DownloadResult r = Download(Request(Url("/rec/ch0/a.ra2"), local, seen));
  ASSERT_EQ(r.status, DownloadStatus::kDone) << r.error;
  EXPECT_EQ(r.bytes, bytes.size());
  EXPECT_EQ(Read(local), bytes);
  EXPECT_FALSE(fs::exists(PartialPath(local)));
  ExpectRisingTo(seen, bytes.size());
  EXPECT_EQ(seen.total, bytes.size());  // the server's length
}

// The out-of-folder case reuses the 404 case's server. The nobody-listening case takes that
// server's port before resetting it, so the port is surely closed.
TEST_F(HttpDownload, FailuresLeaveNoFile) {
  Serve("/rec/ch0/a.ra2", 2 << 20);
  const std::string local = saved_ + "/a.ra2";
  {
    SCOPED_TRACE("cut off after 1 MiB");
    StartServer(1 << 20);
    Seen seen;
    const DownloadResult r = Download(Request(Url("/rec/ch0/a.ra2"), local, seen));
    EXPECT_EQ(r.status, DownloadStatus::kFailed);
    EXPECT_FALSE(r.error.empty());
    ExpectNothingLeft(local);
  }
  {
    SCOPED_TRACE("no such file");
    StartServer();
    Seen seen;
    const DownloadResult r = Download(Request(Url("/rec/ch0/missing.ra2"), local, seen));
    EXPECT_EQ(r.status, DownloadStatus::kFailed);
    EXPECT_EQ(server_->Observations().Get().lastStatus, 404);
    ExpectNothingLeft(local);
  }
  {
    SCOPED_TRACE("a path out of the served folder");
    Seen seen;
    const DownloadResult r = Download(Request(Url("/../saved/x"), local, seen));
    EXPECT_EQ(r.status, DownloadStatus::kFailed);
    ExpectNothingLeft(local);
  }
  {
    SCOPED_TRACE("nobody listening");
    const uint16_t port = server_->Port();
    server_.reset();
    Seen seen;
    const DownloadResult r =
        Download(Request(HttpUrl("127.0.0.1", port, "/rec/ch0/a.ra2"), local, seen));
    EXPECT_EQ(r.status, DownloadStatus::kFailed);
    ExpectNothingLeft(local);
  }
  {
    SCOPED_TRACE("a folder that cannot be written");
    Seen seen;
    const DownloadResult r =
        Download(Request("http://127.0.0.1:1/x", saved_ + "/no/such/dir/a", seen));
    EXPECT_EQ(r.status, DownloadStatus::kFailed);
    EXPECT_NE(r.error.find("cannot create"), std::string::npos) << r.error;
  }
}

TEST_F(HttpDownload, ACancelEndsTheTransferAndRemovesThePartialFile) {
  // 64 MiB cannot arrive before the first nonzero progress call sets cancel, so the download ends
  // short with kCancelled and leaves no file.
  Serve("/big.ra2", 64 << 20);
  StartServer();
  const std::string local = saved_ + "/big.ra2";
  std::atomic<bool> cancel{false};
  Seen seen;
  DownloadRequest req = Request(Url("/big.ra2"), local, seen);
  req.cancel = &cancel;
  req.progress = [&](uint64_t bytes, uint64_t) {
    if (bytes > 0) cancel = true;
  };
  const DownloadResult r = Download(req);
  EXPECT_EQ(r.status, DownloadStatus::kCancelled);
  EXPECT_LT(r.bytes, uint64_t{64} << 20);
  ExpectNothingLeft(local);
}

// Every process whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  // A process name in /proc/<pid>/stat sits in parentheses and may itself contain spaces or ')'.
  // Parsing therefore starts after the last ')', where the state and then the parent pid follow.
  std::vector<pid_t> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == pid)
      out.push_back(std::stoi(name));
  }
  return out;
}

// A TFTP server from Debian's tftpd-hpa, serving the served folder on 127.0.0.1.
class TftpDownload : public DownloadFolders {
 protected:
  // Skipped without the binary or without root. --secure serves served_ as the root, so URLs are
  // paths within it.
  static constexpr const char* kServer = "/usr/sbin/in.tftpd";
  void SetUp() override {
    DownloadFolders::SetUp();
    if (!fs::exists(kServer)) GTEST_SKIP() << "tftpd-hpa is not installed (" << kServer << ")";
    if (geteuid() != 0) GTEST_SKIP() << "tftpd-hpa changes its user and needs root to start";
    port_ = test::FreeLoopbackPort(SOCK_DGRAM);
    server_ = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{kServer, "--foreground", "--listen", "--address",
                                 "127.0.0.1:" + std::to_string(port_), "--user", "root", "--secure",
                                 served_},
        base_ + "/tftpd.log");
    ASSERT_TRUE(server_->Started());
    // Ready once it serves a small file; a request before it listens finds nobody.
    Serve("/probe", 100);
    Seen seen;
    DownloadResult r;
    ASSERT_TRUE(test::WaitUntil(
        [&] {
          r = Download(Request(Url("/probe"), saved_ + "/probe", seen));
          return r.status == DownloadStatus::kDone;
        },
        std::chrono::seconds(20)))
        << r.error << "\n"
        << server_->Output();
  }
  // Children are killed before the server itself. Otherwise a process still serving a transfer
  // could outlive the test.
  void TearDown() override {
    if (server_) {
      for (pid_t c : ChildrenOf(server_->Pid())) kill(c, SIGKILL);
      server_.reset();
    }
    DownloadFolders::TearDown();
  }
  std::string Url(const std::string& name) const { return TftpUrl("127.0.0.1", port_, name); }

  uint16_t port_ = 0;
  std::unique_ptr<test::ChildProcess> server_;
};

TEST_F(TftpDownload, AWholeFileArrivesWithProgress) {
  // 1048576 + 777 bytes makes 2049 full 512-byte TFTP blocks plus a last block of 265 bytes.
  // Unlike the HTTP case, the expected size is passed in.
  const auto bytes = Serve("/rec/ch0/a.ra2", (1 << 20) + 777);
  const std::string local = saved_ + "/" + LocalFileName("/rec/ch0/a.ra2");
  Seen seen;
  const DownloadResult r = Download(Request(Url("/rec/ch0/a.ra2"), local, seen, bytes.size()));
  ASSERT_EQ(r.status, DownloadStatus::kDone) << r.error << "\n" << server_->Output();
  EXPECT_EQ(Read(local), bytes);
  EXPECT_FALSE(fs::exists(PartialPath(local)));
  ExpectRisingTo(seen, bytes.size());
}

TEST_F(TftpDownload, AMissingFileFailsAndAServerGoneMidFileEndsTheWait) {
  // 48 MiB keeps the transfer running long enough to be killed mid-file.
  Serve("/big.ra2", 48 << 20);
  const std::string local = saved_ + "/x.ra2";
  Seen seen;
  DownloadResult r = Download(Request(Url("/no/such.ra2"), local, seen));
  EXPECT_EQ(r.status, DownloadStatus::kFailed);
  ExpectNothingLeft(local);

  // The server and the process serving the transfer are killed once bytes flow; the
  // download ends on its own after the stall time.
  DownloadRequest req = Request(Url("/big.ra2"), local, seen);
  std::atomic<bool> killed{false};
  req.progress = [&](uint64_t bytes, uint64_t) {
    // exchange makes the kill happen once however many progress calls pass 256 KiB. Children go
    // first, since the process serving the transfer is a child of the server.
    if (bytes > (256 << 10) && !killed.exchange(true)) {
      for (pid_t c : ChildrenOf(server_->Pid())) kill(c, SIGKILL);
      server_->Signal(SIGKILL);
    }
  };
  r = Download(req);
  EXPECT_TRUE(killed);
  EXPECT_EQ(r.status, DownloadStatus::kFailed);
  EXPECT_LT(r.bytes, uint64_t{48} << 20);
  ExpectNothingLeft(local);
}

}  // namespace
}  // namespace kw::remote
