/*
 * Receives talk sound for the family-A device. Start opens the optional output file for appending
 * and binds a UDP socket, whose thread polls for datagrams, while TCP connection threads hand
 * packets straight to Accept. Accept checks each packet, appends its sound to the file under
 * file_mu_, and records the sound and packet details in the shared DeviceState observations. The
 * destructor calls Stop, which joins the UDP thread before closing the socket and the file.
 */
#include "sim_talk.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kw::sim {
namespace {

// The poll timeout also bounds how long Stop waits for the UDP thread to notice stop_.
constexpr int kPollMs = 50;

}  // namespace

TalkReceiver::TalkReceiver(DeviceState& state, std::string outPath)
    : state_(state), outPath_(std::move(outPath)) {}

TalkReceiver::~TalkReceiver() {
  Stop();
}

bool TalkReceiver::Start(const std::string& address, uint16_t port, std::string* error,
                         std::string* udpError) {
  if (!outPath_.empty()) {
    out_ = std::fopen(outPath_.c_str(), "ab");
    if (!out_) {
      *error = "cannot open the talk output " + outPath_ + ": " + std::strerror(errno);
      return false;
    }
  }
  udpFd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // A UDP failure is not fatal: Start still returns true, sets only *udpError and starts no
  // thread, so talk goes on over TCP with the output file left open.
  if (udpFd_ < 0 || inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
      ::bind(udpFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
    *udpError = "cannot receive talk datagrams on " + address + ":" + std::to_string(port) + ": " +
                std::strerror(errno);
    if (udpFd_ >= 0) ::close(udpFd_);
    udpFd_ = -1;
    return true;
  }
  udpThread_ = std::thread([this] { UdpLoop(); });
  return true;
}

void TalkReceiver::Stop() {
  // stop_ is set before the join so the loop exits within one poll period. The socket is closed
  // only after the join, so the thread never reads from a closed descriptor.
  stop_ = true;
  if (udpThread_.joinable()) udpThread_.join();
  if (udpFd_ >= 0) ::close(udpFd_);
  udpFd_ = -1;
  std::lock_guard lock(file_mu_);
  if (out_) std::fclose(out_);
  out_ = nullptr;
}

void TalkReceiver::UdpLoop() {
  // One byte more than the largest packet, so a longer datagram shows as too long.
  std::vector<uint8_t> buf(remote::TalkPacketLayout::kMaxSize + 1);
  while (!stop_) {
    pollfd p{udpFd_, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    // MSG_TRUNC makes recv return the datagram's real length, so an n above buf.size() reveals an
    // oversize datagram, which is counted as bad and dropped.
    const ssize_t n = ::recv(udpFd_, buf.data(), buf.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0) continue;
    const std::size_t got = std::min(static_cast<std::size_t>(n), buf.size());
    if (static_cast<std::size_t>(n) > got) {
      state_.Observe([](SimObservations& o) { ++o.badTalkPackets; });
      continue;
    }
    Accept({buf.data(), got}, true);
  }
}

bool TalkReceiver::Accept(std::span<const uint8_t> packet, bool udp) {
  const auto view = remote::ReadTalkPacket(packet);
  if (!view) {
    state_.Observe([](SimObservations& o) { ++o.badTalkPackets; });
    return false;
  }
  {
    std::lock_guard lock(file_mu_);
    if (out_) {
      std::fwrite(view->sound.data(), 1, view->sound.size(), out_);
      // Flushing after each packet lets the file hold all sound received so far, even before Stop.
      std::fflush(out_);
    }
  }
  state_.Observe([&](SimObservations& o) {
    o.talkPcm.insert(o.talkPcm.end(), view->sound.begin(), view->sound.end());
    o.talkPackets.push_back({udp, std::string(view->devIp), view->dataPort,
                             static_cast<uint32_t>(view->sound.size()),
                             static_cast<uint32_t>(packet.size())});
  });
  return true;
}

void TalkReceiver::ConnectionOpened() {
  state_.Observe([](SimObservations& o) {
    ++o.talkConnectionsNow;
    ++o.talkConnectionsTotal;
  });
}

void TalkReceiver::ConnectionClosed() {
  state_.Observe([](SimObservations& o) { --o.talkConnectionsNow; });
}

}  // namespace kw::sim
