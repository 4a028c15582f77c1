#pragma once
// A simulated device on loopback and command connections to it, for the TKwConn tests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fama/kw_conn.h"
#include "fama/records/catalogue.h"
#include "fama/records/dev_info.h"
#include "sim_device.h"

namespace kw::fama::test {

using rec::RecordId;
using namespace std::chrono_literals;

// The device's default users and the right level each holds.
struct Account {
  const char* user;
  const char* password;
  int right = 0;
};
inline constexpr Account kAdmin{"admin", "admin", 3};
inline constexpr Account kOperator{"operator", "operator", 2};
inline constexpr Account kGuest{"guest", "guest", 1};

class ConnTest : public ::testing::Test {
 protected:
  // Starts the device; call again with other settings before the first connection.
  void StartDevice(sim::SimConfig cfg = {}) {
    dev_ = std::make_unique<sim::SimDevice>(std::move(cfg));
    ASSERT_TRUE(dev_->Start()) << dev_->LastError();
  }
  sim::SimDevice& Dev() {
    if (!dev_) StartDevice();
    return *dev_;
  }

  ConnParams Params(Account a = kAdmin) {
    ConnParams p;
    p.host = "127.0.0.1";
    p.port = static_cast<uint16_t>(Dev().Port());
    p.devIp = "127.0.0.1";
    p.user = a.user;
    p.password = a.password;
    p.connTimeOutMs = 2000;
    return p;
  }
  // A logged-in command connection.
  std::unique_ptr<TKwConn> Connect(Account a = kAdmin) {
    auto conn = std::make_unique<TKwConn>(ConnKind::Command);
    conn->SetParams(Params(a));
    EXPECT_TRUE(conn->Connect());
    return conn;
  }

  // Bytes of the device's image.
  std::vector<uint8_t> DevRecord(RecordId id, int chl = 0) {
    const std::vector<uint8_t> image = Dev().Image();
    const auto at = image.begin() + static_cast<std::ptrdiff_t>(rec::ImageOffset(id, chl));
    return {at, at + static_cast<std::ptrdiff_t>(rec::Info(id).size)};
  }
  static std::vector<uint8_t> ConnRecord(const TKwConn& conn, RecordId id, int chl = 0) {
    std::vector<uint8_t> out(rec::Info(id).size);
    conn.CfgImage().Read(rec::ImageOffset(id, chl), out);
    return out;
  }
  // Writes a text into the device's DevInfo (20-byte version fields and the like).
  void PatchDevInfoText(std::size_t offset, std::string_view text, std::size_t width) {
    std::vector<uint8_t> field(width, 0);
    std::memcpy(field.data(), text.data(), std::min(text.size(), width));
    ASSERT_TRUE(Dev().PatchImage(rec::ImageOffset(RecordId::DevInfo) + offset, field));
  }

  std::size_t CommandsSeen() { return Dev().Observations().commands.size(); }

  std::unique_ptr<sim::SimDevice> dev_;
};

// Units handed to a connection's unit handler, from any thread.
struct UnitLog {
  std::mutex mu;
  std::vector<std::vector<uint8_t>> units;
  std::vector<std::thread::id> threads;  // the thread each unit came on

  UnitHandlers Handlers() {
    return {[this](std::span<const uint8_t> u) {
              std::lock_guard lock(mu);
              units.emplace_back(u.begin(), u.end());
              threads.push_back(std::this_thread::get_id());
            },
            [] {}};
  }
  // Command packets with this code.
  std::vector<CmdPacket> Packets(uint32_t code) {
    std::lock_guard lock(mu);
    std::vector<CmdPacket> out;
    for (const auto& u : units) {
      CmdPacket p;
      if (CmdPacket::FromBytes(u, p) && p.IsCommandPacket() && p.Command() == code)
        out.push_back(p);
    }
    return out;
  }
};

}  // namespace kw::fama::test
