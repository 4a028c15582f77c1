// Writes the seed corpora of the family-A fuzz targets from the simulated device's real
// traffic: it starts the simulator on 127.0.0.1 in each block layout, logs in on a
// command and a stream connection with plain sockets, and saves what the device sends.
//   make_seeds_fama <fuzz/corpus folder>
// Not run by the tests; run it again when the simulator's traffic changes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fama/alarm_packet.h"
#include "fama/cmd_packet.h"
#include "fama/command_codes.h"
#include "fama/login_packet.h"
#include "fama/play_packet.h"
#include "fama/records/catalogue.h"
#include "fama/records/config_block.h"
#include "fama/records/records.h"
#include "fama/unit_cutter.h"
#include "platform/tcp_socket.h"
#include "sim_device.h"
#include "stream/le_bytes.h"

namespace {

namespace fs = std::filesystem;
using namespace kw::fama;
using kw::platform::TcpSocket;
using kw::rec::RecordId;
using Bytes = std::vector<uint8_t>;

constexpr int kTimeoutMs = 3000;

fs::path gOut;
int gWritten = 0;

void Save(const std::string& target, const std::string& name, const Bytes& bytes) {
  const fs::path dir = gOut / target;
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  ++gWritten;
}

Bytes WithSelector(uint8_t selector, std::span<const uint8_t> bytes) {
  Bytes out(1 + bytes.size(), selector);
  std::copy(bytes.begin(), bytes.end(), out.begin() + 1);
  return out;
}

// A plain client connection that has logged in.
struct Client {
  TcpSocket socket;
  uint32_t session = 0;
  Bytes loginReply;

  bool Open(int port, ConnKind kind) {
    if (socket.Connect("127.0.0.1", static_cast<uint16_t>(port), kTimeoutMs) !=
        kw::platform::ConnectResult::Connected)
      return false;
    const auto request = LoginRequest{"admin", "admin", "127.0.0.1", kind, 0}.Build();
    loginReply.resize(CmdPacketLayout::kSize);
    CmdPacket reply;
    if (!request || !Send(request->Bytes()) || !socket.ReadExact(loginReply, kTimeoutMs) ||
        !CmdPacket::FromBytes(loginReply, reply))
      return false;
    session = reply.Session();
    return session != 0;
  }
  bool Send(std::span<const uint8_t> bytes) { return socket.SendAll(bytes, kTimeoutMs, 65536); }
  // One unit, read by its framing.
  std::optional<Bytes> ReadUnit() {
    Bytes unit(UnitHeadLayout::kSize);
    if (!socket.ReadExact(unit, kTimeoutMs)) return std::nullopt;
    unit.resize(ReadUnitHead(unit)->UnitSize());
    if (unit.size() > UnitHeadLayout::kSize &&
        !socket.ReadExact(std::span(unit).subspan(UnitHeadLayout::kSize), kTimeoutMs))
      return std::nullopt;
    return unit;
  }
  std::optional<Bytes> Ask(const CmdPacket& request) {
    return Send(request.Bytes()) ? ReadUnit() : std::nullopt;
  }
  // The raw bytes that arrive within ms, at most max of them.
  Bytes Capture(int ms, std::size_t max) {
    Bytes out;
    const int64_t end = kw::platform::MonotonicMs() + ms;
    uint8_t buf[4096];
    while (out.size() < max && kw::platform::MonotonicMs() < end) {
      if (socket.WaitReadable(10) != kw::platform::WaitResult::Ready) continue;
      const auto r = socket.Recv(std::span(buf).first(std::min(sizeof buf, max - out.size())));
      if (r.kind != kw::platform::RecvResult::Data) break;
      out.insert(out.end(), buf, buf + r.bytes);
    }
    return out;
  }
};

struct Device {
  const char* name;
  int channels;
  uint32_t blockLength;
};

bool Capture(const Device& d) {
  kw::sim::SimConfig cfg;
  cfg.channels = d.channels;
  cfg.blockLength = d.blockLength;
  cfg.pattern = {kw::sim::VideoCodec::Mpeg4, 64, 48, 25, 5};
  cfg.heartbeatMs = 40;
  cfg.keepAliveMs = 60;
  cfg.alarmRoute = kw::sim::AlarmRoute::Stream;
  kw::sim::SimDevice dev(cfg);
  if (!dev.Start()) {
    std::fprintf(stderr, "simulator: %s\n", dev.LastError().c_str());
    return false;
  }
  const std::string tag = d.name;
  Bytes conversation, alarm;
  Client cmd;
  if (!cmd.Open(dev.Port(), ConnKind::Command)) return false;
  Save("fama_packets", "login_reply_" + tag, WithSelector(0, cmd.loginReply));

  // The configuration block, whole.
  const auto block = cmd.Ask(CmdPacket::Request(cmd::kReadCfgImage, cmd.session));
  if (!block) return false;
  Save("config_block", "block_" + tag, *block);

  // Record replies: their packets, and each record's JSON form as kwcli prints it.
  std::map<RecordId, Bytes> replies;
  for (const kw::rec::RecordInfo& r : kw::rec::kRecords) {
    CmdPacket request = CmdPacket::Request(r.getCode, cmd.session);
    const auto reply = cmd.Ask(request);
    if (!reply) return false;
    const auto record = std::span(*reply).subspan(CmdPacketLayout::kPayload, r.size);
    const auto which = static_cast<uint8_t>(r.id);
    replies[r.id] = *reply;
    if (r.id == RecordId::DevState)
      Save("fama_packets", "devstate_reply_" + tag, WithSelector(3, *reply));
    else if (d.channels > 1 && (r.id == RecordId::NetCfg || r.id == RecordId::VideoCfg ||
                                r.id == RecordId::RS485Cfg || r.id == RecordId::MDCfg))
      Save("fama_packets", "record_reply_" + std::string(r.name),
           WithSelector(static_cast<uint8_t>(4 | which << 3), *reply));
    if (tag == "5216") {
      const std::string json = kw::rec::ToJson(r.id, record).dump(2);
      Save("record_json", std::string(r.name) + ".json",
           WithSelector(which, {reinterpret_cast<const uint8_t*>(json.data()), json.size()}));
    }
  }
  const auto time = cmd.Ask(CmdPacket::Request(cmd::kGetTime, cmd.session));
  if (!time) return false;
  Save("fama_packets", "time_reply_" + tag, WithSelector(2, *time));
  const Bytes netCfg(replies[RecordId::NetCfg].begin() + CmdPacketLayout::kPayload,
                     replies[RecordId::NetCfg].end());
  CmdPacket set = CmdPacket::Request(kw::rec::Info(RecordId::NetCfg).setCode, cmd.session);
  set.PutBytes(CmdPacketLayout::kPayload, netCfg);
  const auto setReply = cmd.Ask(set);
  if (!setReply) return false;
  conversation = WithSelector(6, cmd.loginReply);
  const std::array<const Bytes*, 5> parts = {&*block, &*time, &replies[RecordId::DevState],
                                             &replies[RecordId::VideoCfg], &*setReply};
  for (const Bytes* part : parts)
    conversation.insert(conversation.end(), part->begin(), part->end());
  if (tag != "5216") Save("fama_packets", "conversation_" + tag, conversation);

  // The stream connection: play, an alarm and its clearing, heartbeats and keep-alives.
  Client av;
  if (!av.Open(dev.Port(), ConnKind::Stream)) return false;
  if (!av.Send(PlayRequest{1, 1, 0}.Build(av.session).Bytes())) return false;
  dev.PushAlarm(1, 0, 1);
  dev.PushAlarmCleared(0);
  const Bytes stream = av.Capture(400, 6000);
  // Device 5216: pieces of 1, 7 and 200 bytes in turn and a small cutter of 256 bytes.
  // The others: pieces of 3 and 64 bytes, a cutter of 64 bytes, the command connection's
  // markers (the heartbeats are then skipped).
  Bytes units = tag == "5216" ? Bytes{0x43, 0, 6, 199} : Bytes{0xA2, 2, 63};
  units.insert(units.end(), stream.begin(), stream.end());
  Save("fama_units", "stream_" + tag, units);

  UnitCutter cutter(kStreamConnMarkers);
  const auto space = cutter.Space();
  std::copy(stream.begin(), stream.end(), space.begin());
  cutter.Commit(stream.size());
  cutter.Cut([&](std::span<const uint8_t> unit) {
    if (unit.size() != CmdPacketLayout::kSize || tag != "5216") return;
    const uint32_t code = kw::stream::LoadU32(unit, CmdPacketLayout::kCommand);
    const uint8_t selector = code == cmd::kAlarm || code == cmd::kClearAlarm ? 1 : 5;
    Save("fama_packets", "device_packet_" + std::to_string(code), WithSelector(selector, unit));
    if (code == cmd::kAlarm) alarm.assign(unit.begin(), unit.end());
  });
  if (tag == "5216") {
    // A device that sends an alarm between the configuration block and the time reply.
    const std::size_t timeAt = 1 + CmdPacketLayout::kSize + block->size();
    conversation.insert(conversation.begin() + static_cast<std::ptrdiff_t>(timeAt), alarm.begin(),
                        alarm.end());
    Save("fama_packets", "conversation_" + tag, conversation);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds_fama <corpus folder>\n");
    return 2;
  }
  gOut = argv[1];
  for (const Device& d :
       {Device{"5216", 1, 5216}, Device{"4140", 4, 4140}, Device{"3048", 1, 3048}})
    if (!Capture(d)) {
      std::fprintf(stderr, "capture from the %s-byte-block device failed\n", d.name);
      return 1;
    }
  std::printf("%d seed files written\n", gWritten);
  return 0;
}
