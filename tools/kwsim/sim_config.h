#pragma once
// Settings, fault switches and observations of the simulated family-A device.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame_source.h"

namespace kw::sim {

struct SimUser {
  std::string name;
  std::string password;
  int right = 3;  // 1 guest, 2 operator, 3 administrator
};

// Which connections receive alarm pushes.
enum class AlarmRoute { Stream, Command, All };

struct SimConfig {
  std::string bindAddress = "127.0.0.1";
  uint16_t port = 0;   // 0: any free port; Port() tells which
  int channels = 1;    // 1..64
  int deviceType = 0;  // 0: 13 for four channels, else 11
  // Users of the device's user table, first one the built-in account. Empty: the
  // defaults admin/admin (3), operator/operator (2), guest/guest (1).
  std::vector<SimUser> users;
  // Length of the configuration block: 3048, 4140 or 5216; 0 chooses 4140 for more than
  // one channel, else 5216.
  uint32_t blockLength = 0;
  // Video of the built-in test picture; ignored when clipPath or sourceFactory is set.
  VideoFormat pattern{VideoCodec::Mpeg4, 352, 288, 25, 25};
  AudioFormat audio{};
  std::string clipPath;              // serve this encoded clip instead of the test picture
  std::string seedJsonPath;          // raw record bytes to put into the image at start
  std::string seedJson;              // the same, as text (applied after the file)
  FrameSourceFactory sourceFactory;  // overrides both of the above
  // The sub-stream of every channel: the second, smaller stream a client asks for with
  // the sub mask of Play. A channel in the sub mask gets it, also when it is in the video
  // mask as well (the smaller stream asked for wins); a channel only in the video mask
  // gets the main stream. Served from the built-in test picture at subPattern and
  // subBitRateKbps (kilobits of 1024 bits a second), or from subClipPath exactly as
  // clipPath serves the main stream; subSourceFactory overrides both. A generated
  // sub-stream whose encoder is missing leaves the device without one (HasSubStream());
  // a sub clip or factory that fails stops Start.
  VideoFormat subPattern{VideoCodec::H264, 704, 576, 25, 25};
  int subBitRateKbps = 1024;
  std::string subClipPath;
  FrameSourceFactory subSourceFactory;
  int heartbeatMs = 2000;           // 0x88888888 on stream connections; 0: never
  int keepAliveMs = 5000;           // 1051 and 2010 in turn on stream connections; 0: never
  bool keepAliveOnCommand = false;  // also send keep-alives on command connections
  AlarmRoute alarmRoute = AlarmRoute::Stream;
  // Connections beyond this many are closed as soon as they are accepted.
  int maxConnections = 32;
  // A connection that has not logged in this long after it was accepted is closed, so
  // silent connections cannot hold every place of maxConnections; 0: never. A logged-in
  // connection is never closed for being quiet, and a stalled device (SimFaults::stall)
  // closes nothing.
  int loginTimeoutMs = 10000;
  // Streams go out as fast as the connection takes them instead of in real time (the
  // time stamps keep their spacing); for throughput measurements.
  bool unpaced = false;
  // Talk packets received are also appended (their sound bytes) to this file; none when
  // empty.
  std::string talkOutPath;
};

// Fault switches; set any time with SimDevice::SetFaults.
struct SimFaults {
  bool refuseLogin = false;          // every login refused, also with good credentials
  bool stall = false;                // connections are accepted and read but never answered
  int dropAfterUnits = 0;            // close a connection after sending it this many units; 0 off
  bool truncateConfigBlock = false;  // the block's body stops halfway
  int unknownMarkerUnits = 0;        // units with an unknown marker still to send on streams
  // Stream connections still to reset (RST) halfway through sending a video frame.
  int resetMidFrame = 0;
  int oversizedUnits = 0;             // video units longer than a client buffers, still to send
  uint32_t oversizedLength = 600000;  // their body length (the whole body is sent)
  bool stopKeepAlive = false;         // no heartbeats and no keep-alives
  bool stopFrames = false;            // playing streams send no frames
  // Pushed alarms wait for the next command that is answered and go out on that
  // connection just before its reply (a unit in the middle of an exchange).
  bool alarmsBeforeReply = false;
  // After the first data block of an upload the connection reads nothing for this long.
  int uploadStallMs = 0;
};

struct SetObservation {
  uint32_t code = 0;
  int channel = -1;  // -1 for whole-device records
  bool accepted = false;
};

struct UploadObservation {
  uint32_t kind = 0;
  uint32_t declaredSize = 0;
  std::string localName;
  std::string remotePath;
  std::vector<uint8_t> data;
  std::vector<uint32_t> blockSizes;
  bool ended = false;  // the end packet arrived
};

struct PtzObservation {
  uint32_t command = 0, address = 0, speed = 0, preset = 0;
};

struct ColourObservation {
  int channel = 0;
  uint8_t brightness = 0, contrast = 0, hue = 0, saturation = 0;
  bool accepted = false;
};

struct PlayObservation {
  uint32_t videoMask = 0, audioMask = 0, subVideoMask = 0;
};

// One talk packet the device received.
struct TalkPacketObservation {
  bool udp = false;       // a datagram; else on a TCP talk connection
  std::string devIp;      // the address text it carried
  uint32_t dataPort = 0;  // the data port it carried
  uint32_t sound = 0;     // its sound bytes (n)
  uint32_t size = 0;      // its whole size, n + 32
};

struct SimObservations {
  std::vector<uint32_t> commands;       // code of every command packet received, in order
  std::vector<uint32_t> loginSessions;  // the session id each login request carried
  int loginsAccepted = 0;
  int loginsRefused = 0;
  int connectionsNow = 0;
  int connectionsTotal = 0;
  std::vector<SetObservation> sets;
  std::vector<uint8_t> lastSerial;                   // data of the latest serial packet
  std::vector<uint8_t> serialBytes;                  // all serial data in arrival order
  std::vector<std::vector<uint8_t>> serialMessages;  // the data of each serial packet
  std::vector<PtzObservation> ptz;
  std::vector<UploadObservation> uploads;
  std::vector<std::string> deletedFiles;
  std::vector<int> clearedAlarms;
  std::vector<ColourObservation> colours;
  std::vector<PlayObservation> plays;
  std::vector<int64_t> timeSets;  // seconds sent with accepted time sets
  int reboots = 0;
  int defaultsRestored = 0;
  int refusedForRight = 0;  // requests refused because the user's right was too low
  int badUnits = 0;         // malformed units that closed a connection
  int badSessions = 0;      // requests with a foreign session id (connection closed)
  int loginTimeouts = 0;    // connections closed for not logging in within loginTimeoutMs
  int unknownCommands = 0;  // command codes the device does not serve (not answered)
  uint64_t videoFrames = 0, audioFrames = 0, heartbeats = 0, keepAlives = 0, alarms = 0;
  uint64_t subVideoFrames = 0;   // the video units of sub-streams (counted in videoFrames too)
  std::vector<uint8_t> talkPcm;  // the sound of every good talk packet, in arrival order
  std::vector<TalkPacketObservation> talkPackets;
  int badTalkPackets = 0;      // talk packets refused (marker, length); a TCP one closes
  int talkConnectionsNow = 0;  // TCP talk connections open
  int talkConnectionsTotal = 0;
};

}  // namespace kw::sim
