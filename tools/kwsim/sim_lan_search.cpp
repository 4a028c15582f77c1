/*
 * Answers LAN search packets on a multicast UDP socket for one simulated device of either family,
 * building the reply from that device's own records. Each constructor first writes the reported
 * address (and for family A the device's port) into the device's records, then picks the group and
 * request port of its family. Start opens the socket and only after it succeeds installs the
 * receive handler, which hands each packet to OnRequest. OnRequest answers only the request kind
 * of the family the responder was built for and counts only replies sent whole.
 */
#include "sim_lan_search.h"

#include <arpa/inet.h>

#include <cstring>
#include <vector>

#include "fama/records/catalogue.h"
#include "fama/text_field.h"
#include "famb/block_net.h"
#include "famb/c2_commands.h"
#include "famb/c2_text.h"
#include "remote/lan_search.h"
#include "remote/search_reply_a.h"
#include "remote/search_reply_b.h"
#include "sim_device.h"
#include "sim_device_b.h"
#include "stream/le_bytes.h"

namespace kw::sim {
namespace {

using remote::LanSearch;

constexpr uint16_t kNetBlock = famb::Code(famb::ParamCommand::Net);

// The four bytes of a dotted address text; zeros for any other text.
std::array<uint8_t, 4> AddressBytes(std::string_view text) {
  // Zero-filled, so text that is not a dotted IPv4 address, including an empty field, is reported
  // as 0.0.0.0.
  std::array<uint8_t, 4> out{};
  in_addr a{};
  if (::inet_pton(AF_INET, std::string(text).c_str(), &a) == 1) std::memcpy(out.data(), &a, 4);
  return out;
}

std::vector<uint8_t> ReplyA(const SimDevice& d) {
  const auto image = d.Image();
  const std::size_t dev = rec::ImageOffset(rec::RecordId::DevInfo);
  const std::size_t net = rec::ImageOffset(rec::RecordId::NetCfg);
  // Built from the DevInfo and NetCfg records as they sit in the device image at request time, so
  // the constructor's patches show up in the reply.
  const auto p = remote::BuildSearchReplyA(std::span(image).subspan(dev, rec::DevInfo::kSize),
                                           std::span(image).subspan(net, rec::NetCfg::kSize));
  // Only the first SRA::kSize bytes go on the wire.
  const auto bytes = p.Slice(0, remote::SRA::kSize);
  return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> ReplyB(const SimDeviceB& d) {
  using famb::TC2Net;
  const auto net = d.Block(kNetBlock);
  remote::SearchDeviceB dev;
  dev.name = std::string(famb::C2Text(net, TC2Net::kName, TC2Net::kNameWidth));
  // The MAC is copied only when the Net block is long enough to hold it; otherwise dev.mac is left
  // untouched.
  if (net.size() >= TC2Net::kMac + TC2Net::kMacSize)
    std::memcpy(dev.mac.data(), net.data() + TC2Net::kMac, TC2Net::kMacSize);
  dev.ip = AddressBytes(famb::C2Text(net, TC2Net::kIp, TC2Net::kAddressWidth));
  dev.mask = AddressBytes(famb::C2Text(net, TC2Net::kMask, TC2Net::kAddressWidth));
  dev.gateway = AddressBytes(famb::C2Text(net, TC2Net::kGateway, TC2Net::kAddressWidth));
  dev.dns = AddressBytes(famb::C2Text(net, TC2Net::kDns, TC2Net::kAddressWidth));
  dev.webPort = stream::LoadLE<uint16_t>(net, TC2Net::kWebPort);
  // The data port is the device's live listening port, not a value read from the Net block;
  // channels is fixed at 1.
  dev.dataPort = static_cast<uint16_t>(d.Port());
  dev.channels = 1;
  const auto bytes = remote::BuildSearchReplyB(dev);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

LanSearchResponder::LanSearchResponder(SimDevice& device, const std::string& ip)
    : a_(&device), ip_(ip) {
  std::array<uint8_t, rec::NetCfg::kAddressWidth> field{};
  fama::PutTextField(field, 0, field.size(), ip);
  const std::size_t net = rec::ImageOffset(rec::RecordId::NetCfg);
  device.PatchImage(net + rec::NetCfg::kIp, field);
  std::array<uint8_t, 4> port{};
  // The port goes into the NetCfg data-port field as four bytes written by StoreU32.
  stream::StoreU32(port, 0, static_cast<uint32_t>(device.Port()));
  device.PatchImage(net + rec::NetCfg::kDataPort, port);
  udp_.SetMultiCastIP(LanSearch::kGroupA);
  udp_.SetPort(LanSearch::kRequestPortA);
}

LanSearchResponder::LanSearchResponder(SimDeviceB& device, const std::string& ip)
    : b_(&device), ip_(ip) {
  std::array<uint8_t, famb::TC2Net::kAddressWidth> field{};
  famb::PutC2Text(field, 0, field.size(), ip);
  device.PatchBlock(kNetBlock, famb::TC2Net::kIp, field);
  udp_.SetMultiCastIP(LanSearch::kGroupB);
  udp_.SetPort(LanSearch::kRequestPortB);
}

LanSearchResponder::~LanSearchResponder() {
  udp_.SetActive(false);
}

bool LanSearchResponder::Start(std::string& error) {
  // Shared so the atomic stays alive for as long as any copy of the callback is held;
  // compare_exchange from 0 keeps only the first error reported.
  auto code = std::make_shared<std::atomic<int>>(0);
  udp_.SetOnError([code](int e) {
    int none = 0;
    code->compare_exchange_strong(none, e);
  });
  udp_.SetTTL(LanSearch::kTtl);
  udp_.SetActive(true);
  // The error callback is removed right after activation, so only errors reported up to this point
  // make Start fail.
  udp_.SetOnError(nullptr);
  if (code->load() != 0 || !udp_.HasSocket()) {
    error = "cannot answer LAN searches on port " + std::to_string(udp_.Port()) + ": " +
            std::strerror(code->load());
    udp_.SetActive(false);
    return false;
  }
  // Installed only once the socket is open; before this point no request is answered.
  udp_.SetOnRecvData([this](std::span<const uint8_t> d, const std::string& ip, uint16_t port) {
    OnRequest(d, ip, port);
  });
  return true;
}

void LanSearchResponder::OnRequest(std::span<const uint8_t> d, const std::string& fromIp,
                                   uint16_t fromPort) {
  std::vector<uint8_t> reply;
  // A packet of the other family, or anything else, is dropped without touching the counter or
  // lastRequester_.
  if (a_ && remote::IsSearchPacketA(d))
    reply = ReplyA(*a_);
  else if (b_ && remote::IsSearchRequestB(d))
    reply = ReplyB(*b_);
  else
    return;
  {
    std::lock_guard lock(mu_);
    lastRequester_ = fromIp + ":" + std::to_string(fromPort);
  }
  // Counted only when Send reports the whole reply written; a short or failed send leaves
  // answered_ unchanged, though the requester is already recorded.
  if (udp_.Send(reply, fromPort, fromIp) == static_cast<long>(reply.size())) ++answered_;
}

std::string LanSearchResponder::LastRequester() const {
  std::lock_guard lock(mu_);
  return lastRequester_;
}

}  // namespace kw::sim
