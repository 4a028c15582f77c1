/*
 * Runs the simulated family-A device. Start fills in configuration defaults, probes the frame
 * sources, and opens the listening socket. It then builds the device image around the bound port
 * and seeds, creates the shared DeviceState, CommandHandler and TalkReceiver, and starts
 * AcceptLoop. AcceptLoop makes one SimConnection per accepted socket, all sharing one state and
 * handler, and reaps finished ones; mu_ guards the connections_ list. Alarm pushes are built here
 * and queued on the logged-in connections the alarm route selects. The query and fault methods
 * forward to DeviceState and return empty values before a successful Start.
 */
#include "sim_device.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "clip_source.h"
#include "device_image.h"
#include "device_state.h"
#include "fama/alarm_packet.h"
#include "fama/records/catalogue.h"
#include "fama/records/config_block.h"
#include "listener.h"
#include "sim_commands.h"
#include "sim_connection.h"
#include "sim_talk.h"
#include "test_pattern_source.h"

namespace kw::sim {

class SimDevice::Services final : public DeviceServices {
 public:
  explicit Services(SimDevice& d) : d_(d) {}
  void DropConnections() override { d_.DropConnections(); }
  // Only unfinished connections are listed, in accept order, and each is marked true if it is
  // logged in.
  std::vector<bool> ConnectionTable() const override {
    std::lock_guard lock(d_.mu_);
    std::vector<bool> table;
    for (const auto& c : d_.connections_)
      if (!c->Finished()) table.push_back(c->LoggedIn());
    return table;
  }

 private:
  SimDevice& d_;
};

SimDevice::SimDevice(SimConfig config) : config_(std::move(config)) {}

SimDevice::~SimDevice() {
  Stop();
}

bool SimDevice::Start() {
  // Stop sets stopping_. After a Stop, including the one a failed start makes after listening,
  // Start keeps failing.
  if (started_ || stopping_) {
    error_ = "already started or stopped";
    return false;
  }
  config_.channels = std::clamp(config_.channels, 1, rec::kMaxChannels);
  // For example, 4 channels give type 13, and 1 or 8 channels give type 11.
  if (config_.deviceType == 0) config_.deviceType = config_.channels == 4 ? 13 : 11;
  // For example, 4 channels give 4140 and 1 channel gives 5216.
  if (config_.blockLength == 0) config_.blockLength = config_.channels > 1 ? 4140 : 5216;
  const std::optional<rec::BlockLayout> blockLayout = rec::BlockLayoutOfLength(config_.blockLength);
  if (!blockLayout) {
    error_ = "the configuration block length must be 3048, 4140 or 5216";
    return false;
  }
  if (config_.users.empty())
    config_.users = {{"admin", "admin", 3}, {"operator", "operator", 2}, {"guest", "guest", 1}};
  if (!config_.sourceFactory)
    config_.sourceFactory =
        MakeSourceFactory(config_.clipPath, {config_.pattern, config_.audio, 0});
  std::string why;
  // The probe checks that the source opens and supplies the formats written into the image. Each
  // connection opens its own sources through the factory.
  std::unique_ptr<FrameSource> probe = config_.sourceFactory(&why);
  if (!probe) {
    error_ = "frame source: " + why;
    return false;
  }
  // The sub-stream is generated only when neither a sub factory nor a sub clip was given. Only
  // then does a failed probe just remove the sub-stream instead of failing Start.
  const bool subGenerated = !config_.subSourceFactory && config_.subClipPath.empty();
  if (!config_.subSourceFactory)
    config_.subSourceFactory = MakeSourceFactory(
        config_.subClipPath, {config_.subPattern, config_.audio, config_.subBitRateKbps});
  std::unique_ptr<FrameSource> subProbe = config_.subSourceFactory(&why);
  if (!subProbe) {
    if (!subGenerated) {
      error_ = "sub-stream source: " + why;
      return false;
    }
    // A test picture nobody asked for by name: the device goes without a sub-stream.
    std::fprintf(stderr, "kwsim: no sub-stream: %s\n", why.c_str());
    // A null sub factory tells each connection that there is no sub-stream, and ChooseStreams then
    // ignores the sub mask.
    config_.subSourceFactory = nullptr;
  }

  // Listen first: the image announces the port.
  uint16_t bound = 0;
  // With port 0, bound receives the port actually chosen, which the image then records.
  listenFd_ = OpenListener(config_.bindAddress, config_.port, &bound, &error_);
  if (listenFd_ < 0) return false;
  port_ = bound;

  ImageDefaults d;
  d.channels = config_.channels;
  d.deviceType = config_.deviceType;
  d.video = probe->Video();
  d.audio = probe->Audio();
  if (subProbe) d.sub = SubStreamFormat{subProbe->Video(), config_.subBitRateKbps};
  d.users = config_.users;
  d.port = static_cast<uint16_t>(port_);
  std::vector<uint8_t> image = BuildDefaultImage(d);
  const auto seed = [&image](const std::string& json, std::string* e) {
    return ApplySeedJson(image, json, e);
  };
  // A seed failure calls Stop so that the listening socket is closed.
  if (!ApplySeeds(config_.seedJsonPath, config_.seedJson, seed, &error_)) {
    Stop();
    return false;
  }

  state_ = std::make_unique<DeviceState>(std::move(image));
  services_ = std::make_unique<Services>(*this);
  handler_ = std::make_unique<CommandHandler>(*state_, *services_,
                                              CommandSettings{config_.channels, *blockLayout});
  // Talk datagrams arrive on the data port's number, on UDP. A device that cannot have
  // that port (another program holds it) still serves everything else.
  talk_ = std::make_unique<TalkReceiver>(*state_, config_.talkOutPath);
  std::string udpWhy;
  // A false return is fatal. A non-empty udpWhy only means talk datagrams cannot be received.
  if (!talk_->Start(config_.bindAddress, static_cast<uint16_t>(port_), &error_, &udpWhy)) {
    Stop();
    return false;
  }
  if (!udpWhy.empty()) std::fprintf(stderr, "kwsim: talk over TCP only: %s\n", udpWhy.c_str());
  started_ = true;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void SimDevice::Stop() {
  // AcceptLoop sees stopping_ within one 50 ms poll, so the join below is short.
  stopping_ = true;
  if (acceptThread_.joinable()) acceptThread_.join();
  std::list<std::unique_ptr<SimConnection>> closing;
  {
    std::lock_guard lock(mu_);
    for (auto& c : connections_) c->RequestClose();
    // Connections are destroyed outside mu_. Each destructor joins its thread, and Services takes
    // mu_, so a join made under the lock could wait on a thread blocked in Services.
    closing.swap(connections_);
  }
  closing.clear();  // joins every connection thread
  if (talk_) talk_->Stop();
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    listenFd_ = -1;
  }
}

void SimDevice::AcceptLoop() {
  // The settings are built once and copied into every connection.
  ConnectionSettings cs;
  cs.channels = config_.channels;
  cs.heartbeatMs = config_.heartbeatMs;
  cs.keepAliveMs = config_.keepAliveMs;
  cs.keepAliveOnCommand = config_.keepAliveOnCommand;
  cs.loginTimeoutMs = config_.loginTimeoutMs;
  cs.sourceFactory = config_.sourceFactory;
  cs.subSourceFactory = config_.subSourceFactory;
  cs.unpaced = config_.unpaced;
  cs.talk = talk_.get();
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    int r = ::poll(&p, 1, 50);
    std::list<std::unique_ptr<SimConnection>> finished;
    {
      std::lock_guard lock(mu_);
      for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->Finished()) {
          finished.push_back(std::move(*it));
          it = connections_.erase(it);
        } else {
          ++it;
        }
      }
    }
    if (!finished.empty()) {
      // The joins happen after the lock is released, for the same reason as in Stop.
      finished.clear();  // joins outside the lock
      int now = ConnectionCount();
      state_->Observe([&](SimObservations& o) { o.connectionsNow = now; });
    }
    if (r <= 0 || !(p.revents & POLLIN)) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mu_);
    // Connections over the limit are accepted and closed at once, and they are counted in neither
    // connectionsNow nor connectionsTotal.
    if (static_cast<int>(connections_.size()) >= config_.maxConnections) {
      ::close(fd);
      continue;
    }
    connections_.push_back(std::make_unique<SimConnection>(fd, *state_, *handler_, cs));
    connections_.back()->Start();
    int now = static_cast<int>(connections_.size());
    state_->Observe([&](SimObservations& o) {
      o.connectionsNow = now;
      ++o.connectionsTotal;
    });
  }
}

// Each selected connection gets its own copy of the unit. The return value is the number of
// connections that queued it; it goes out only when that connection's thread next runs SendQueued.
int SimDevice::Route(std::vector<uint8_t> unit) {
  std::lock_guard lock(mu_);
  int queued = 0;
  for (auto& c : connections_) {
    if (!c->LoggedIn()) continue;
    const int kind = c->Kind();
    // Stream selects kind 1 and Command selects kind 0. A connection whose kind is still -1 gets
    // alarms only with All.
    const bool wanted = config_.alarmRoute == AlarmRoute::All ||
                        (config_.alarmRoute == AlarmRoute::Stream && kind == 1) ||
                        (config_.alarmRoute == AlarmRoute::Command && kind == 0);
    if (!wanted) continue;
    c->Queue(unit);
    ++queued;
  }
  return queued;
}

int SimDevice::PushAlarm(int type, int channel, int flag) {
  // Before a successful Start there is no state, so nothing is routed and 0 is returned.
  if (!state_) return 0;
  fama::AlarmPacket alarm;
  alarm.type = static_cast<uint32_t>(type);
  alarm.time = static_cast<uint32_t>(state_->NowSeconds());
  alarm.channel = channel;
  alarm.flag = static_cast<uint32_t>(flag);
  const fama::CmdPacket p = alarm.Build(0);
  auto b = p.Bytes();
  return Route({b.begin(), b.end()});
}

int SimDevice::PushAlarmCleared(int channel) {
  if (!state_) return 0;
  fama::ClearAlarmPacket cleared;
  cleared.time = static_cast<uint32_t>(state_->NowSeconds());
  cleared.channel = channel;
  const fama::CmdPacket p = cleared.Build(0);
  auto b = p.Bytes();
  return Route({b.begin(), b.end()});
}

void SimDevice::SetFaults(const SimFaults& faults) {
  // Faults set before Start are dropped.
  if (state_) state_->SetFaults(faults);
}

SimFaults SimDevice::Faults() const {
  return state_ ? state_->Faults() : SimFaults{};
}

SimObservations SimDevice::Observations() const {
  return state_ ? state_->Observations() : SimObservations{};
}

bool SimDevice::WaitFor(const std::function<bool(const SimObservations&)>& done,
                        std::chrono::milliseconds timeout) const {
  if (!state_) return false;
  return state_->WaitUntil(done, timeout);
}

std::vector<uint8_t> SimDevice::Image() const {
  return state_ ? state_->Image() : std::vector<uint8_t>{};
}

bool SimDevice::PatchImage(std::size_t offset, std::span<const uint8_t> bytes) {
  return state_ && state_->Write(offset, bytes);
}

void SimDevice::DropConnections() {
  std::lock_guard lock(mu_);
  // This only asks the connections to close. AcceptLoop reaps them once their threads have
  // finished.
  for (auto& c : connections_) c->RequestClose();
}

int SimDevice::ConnectionCount() const {
  std::lock_guard lock(mu_);
  int n = 0;
  for (const auto& c : connections_) n += c->Finished() ? 0 : 1;
  return n;
}

}  // namespace kw::sim
