#pragma once
// One client connection of the simulated device.
//
// Threads: the connection's own thread (Run) reads the client's units, answers them and
// sends everything the device sends on this connection: replies, frames, heartbeats,
// keep-alives and queued alarms, so writes never interleave. Other threads only call
// RequestClose, Queue and the state queries; mu_ guards the queue, the atomics the
// rest. The destructor asks the thread to stop and joins it, then closes the socket.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "frame_source.h"
#include "sim_commands.h"

namespace kw::sim {

class TalkReceiver;

struct ConnectionSettings {
  int channels = 1;
  int heartbeatMs = 2000;
  int keepAliveMs = 5000;
  bool keepAliveOnCommand = false;
  int loginTimeoutMs = 0;  // close a connection not logged in by then; 0: never
  FrameSourceFactory sourceFactory;
  FrameSourceFactory subSourceFactory;  // null: the device has no sub-stream
  bool unpaced = false;                 // send stream items at once, not at their time stamps
  // Receives the talk packets of a connection whose first unit is one; null: talk
  // packets are bad units.
  TalkReceiver* talk = nullptr;
};

// Which channels get which video stream of a play: a channel in the sub mask gets the
// sub-stream (also when it is in the video mask: the smaller stream asked for wins), a
// channel only in the video mask the main stream. A device without a sub-stream ignores
// the sub mask.
struct StreamMasks {
  uint32_t main = 0;
  uint32_t sub = 0;
};
StreamMasks ChooseStreams(const PlayObservation& play, bool hasSubStream);

class SimConnection {
 public:
  SimConnection(int fd, DeviceState& state, CommandHandler& handler, ConnectionSettings settings);
  ~SimConnection();
  SimConnection(const SimConnection&) = delete;
  SimConnection& operator=(const SimConnection&) = delete;

  void Start();
  void RequestClose();
  bool Finished() const { return finished_; }
  bool LoggedIn() const { return loggedIn_; }
  int Kind() const { return kind_; }
  // Queues a unit (an alarm) to go out after the current one.
  void Queue(std::vector<uint8_t> unit);

 private:
  using Clock = std::chrono::steady_clock;

  void Run();
  bool ReadAvailable();  // false: peer closed or error
  bool HandleUnits();    // false: close
  // A talk connection's packets; false: close.
  bool HandleTalk();
  bool LoginOverdue(Clock::time_point now) const;
  bool SendPeriodic(Clock::time_point now);
  bool SendStreams(Clock::time_point now);
  // Queued alarms; beforeReply: the call in front of a reply (see alarmsBeforeReply).
  bool SendQueued(bool beforeReply = false);
  bool Send(std::span<const uint8_t> unit);  // false: close
  int PollTimeoutMs(Clock::time_point now) const;
  void StartStreams(const PlayObservation& play);

  const int fd_;
  DeviceState& state_;
  CommandHandler& handler_;
  const ConnectionSettings settings_;
  std::thread thread_;
  std::atomic<bool> closeRequested_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> loggedIn_{false};
  std::atomic<int> kind_{-1};
  std::mutex mu_;
  std::deque<std::vector<uint8_t>> queue_;

  // Owned by the connection thread.
  ConnContext ctx_;
  std::vector<uint8_t> in_;
  bool firstUnit_ = true;  // nothing has been cut from the client's bytes yet
  bool talk_ = false;      // the first unit was a talk packet: only talk follows
  int unitsSent_ = 0;
  bool resetInFrame_ = false;  // the next video unit goes out halfway, then a reset
  Clock::time_point loginDeadline_{};
  Clock::time_point nextHeartbeat_{};
  Clock::time_point nextKeepAlive_{};
  bool keepAliveToggle_ = false;
  Clock::time_point readPausedUntil_{};  // nothing is read before then (uploadStallMs)
  bool uploadStalled_ = false;
  // One video stream of a play: its source, the channels it goes to, the frame due next.
  struct VideoFeed {
    std::unique_ptr<FrameSource> source;
    uint32_t mask = 0;
    std::optional<VideoFrame> next;
    bool done = false;
  };
  // What a play started: the main stream (its source also gives the sound), the
  // sub-stream, and the sound.
  struct Stream {
    VideoFeed main;
    VideoFeed sub;
    uint32_t audioMask = 0;
    Clock::time_point start;
    uint64_t baseUs = 0;  // device time when the streams started
    std::optional<AudioBlock> audio;
    bool audioDone = false;
  };
  std::optional<Stream> stream_;
};

}  // namespace kw::sim
