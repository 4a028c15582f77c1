#pragma once
// Settings, fault switches and observations of the simulated family-B device.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frame_source.h"
#include "sim_config.h"

namespace kw::sim {

struct SimConfigB {
  std::string bindAddress = "127.0.0.1";
  // The device port; the parameter port is the next one. 0: a free pair.
  uint16_t port = 0;
  // First the administrator; then users of right 2 (system users) and 1 (guests).
  // Empty: admin/admin, operator/operator, guest/guest.
  std::vector<SimUser> users;
  std::string deviceName = "kwsim-b";
  // The built-in test picture (always H.264); ignored when clipPath or sourceFactory is
  // set. The stream information reports the source's picture size.
  VideoFormat pattern{VideoCodec::H264, 704, 576, 25, 25};
  int bitRateKbps = 1024;
  std::string clipPath;              // an H.264 clip instead of the test picture
  FrameSourceFactory sourceFactory;  // overrides both
  // Block bytes written over the seeded blocks (ApplyBlockSeedJson): a file, then text.
  std::string seedJsonPath;
  std::string seedJson;
  // Frames of a session flow once a start of transmission (parameter command 120) named
  // its session number, as a client sends it after opening both streams; the open-stream
  // answer thus reaches the client alone. false: frames follow the answer at once.
  bool framesAfterStart = true;
  // Bytes of sound per audio frame: 320 is 20 ms of 8 kHz 16-bit mono.
  int audioFrameBytes = 320;
};

// Fault switches; set any time with SimDeviceB::SetFaults. Counted switches are used up
// as the device sends the faulty pieces.
struct SimFaultsB {
  bool splitLoginAnswer = false;  // the login answer in two writes (48, then 8 bytes)
  bool refuseLogin = false;       // every login closed unanswered, also good ones
  bool refuseParam = false;       // nothing listens on the parameter port
  bool stallStreams = false;      // stream connections stay open but get no frames
  int badFrameMagic = 0;          // video headers with a wrong magic still to send
  int badFrameLength = 0;         // video headers announcing 0 bytes still to send
  int cutBlockReplies = 0;        // block reads answered short (then closed), still to do
};

struct PtzRequestB {
  uint16_t action = 0, arg1 = 0, arg2 = 0;
};

struct ParamRequestB {
  uint16_t command = 0;
  uint16_t direction = 0;
  uint16_t parameter = 0;
  uint32_t length = 0;  // payload bytes of the request
  uint16_t status = 0;  // of the reply
};

struct SimObservationsB {
  int loginsAccepted = 0;
  int loginsRefused = 0;
  int videoOpens = 0;
  int audioOpens = 0;
  int opensRefused = 0;  // unknown session or stream kind
  int keepAlives = 0;
  int badRequests = 0;  // device-port requests the device cannot frame (connection closed)
  std::vector<PtzRequestB> ptz;
  std::vector<ParamRequestB> params;  // every parameter request, in order
  int authFailures = 0;               // parameter requests with unknown credentials
  int stores = 0;
  int reboots = 0;
  int defaultsRestored = 0;
  std::vector<uint32_t> startSessions;                   // the session number of every start (120)
  std::map<uint16_t, std::vector<uint8_t>> lastWritten;  // per block command
  uint64_t videoFrames = 0, keyFrames = 0, audioFrames = 0;
  uint64_t oversizedDropped = 0;  // video frames too long for the wire, not sent
  uint64_t alarms = 0;            // alarm notifications sent
};

}  // namespace kw::sim
