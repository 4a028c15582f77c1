// The simulated family-B device's answers on its parameter port: the configuration
// blocks, the stream information and start, the clock, the colours, store, reboot and
// factory settings.
#include "block_store.h"
#include "device_image.h"
#include "famb/c2_commands.h"
#include "famb/c2_param_head.h"
#include "famb/c2_payloads.h"
#include "platform/datetime.h"
#include "sim_device_b.h"
#include "stream/le_bytes.h"

namespace kw::sim {
namespace {

using L = famb::C2ParamHeadLayout;
using famb::Code;
using famb::ParamCommand;

// Status values written back into the reply head's direction field: 0 for success, 1 for failure.
constexpr uint16_t kOk = 0;
constexpr uint16_t kFailed = 1;

}  // namespace

// Builds the reply to one parameter request. The reply is the request's 88-byte head with its
// direction field replaced by the status and its length field set to the announced payload length,
// followed by the payload. Every request is recorded in the observations with its status, whatever
// the outcome.
SimDeviceB::ParamAnswer SimDeviceB::AnswerParam(std::span<const uint8_t, 88> head,
                                                std::span<const uint8_t> payload) {
  ParamRequestB req;
  req.command = stream::LoadLE<uint16_t>(head, L::kCommand);
  req.direction = stream::LoadLE<uint16_t>(head, L::kDirection);
  req.parameter = stream::LoadLE<uint16_t>(head, L::kParameter);
  req.length = static_cast<uint32_t>(payload.size());
  const bool write = req.direction == static_cast<uint16_t>(famb::ParamDirection::Write);

  ParamAnswer a;
  std::vector<uint8_t> out;   // the reply's payload
  std::size_t announced = 0;  // its announced length (more than sent when cut)
  uint16_t status = kOk;
  // The credentials come from the head's user and password fields. An unknown pair fails every
  // command, sends no payload and counts one authentication failure.
  const bool known = blocks_
                         ->LookUpUser(famb::C2Text(head, L::kUser, L::kCredentialSize),
                                      famb::C2Text(head, L::kPassword, L::kCredentialSize))
                         .has_value();
  if (!known) {
    status = kFailed;
    obs_.Change([](SimObservationsB& o) { ++o.authFailures; });
  } else if (const auto size = BlockSize(req.command)) {
    // A configuration block (117 also with the colour parameter).
    if (write && payload.size() != *size) {
      status = kFailed;
    } else if (write) {
      blocks_->Set(req.command, payload);
      obs_.Change([&](SimObservationsB& o) {
        o.lastWritten[req.command].assign(payload.begin(), payload.end());
      });
    }
    // On a read, or after a successful write, the reply carries the block's stored contents, so a
    // write echoes back what was kept.
    if (status == kOk) {
      out = blocks_->Get(req.command);
      announced = out.size();
      // When Take grants the cutBlockReplies fault, only half of a read block is sent while its
      // full length is still announced. The caller is then asked to close the connection. For
      // example, a 96-byte block announces 96 bytes but sends 48.
      if (!write && Take(&SimFaultsB::cutBlockReplies)) {
        out.resize(out.size() / 2);
        a.close = true;
      }
    }
  } else {
    switch (static_cast<ParamCommand>(req.command)) {
      case ParamCommand::StreamInfo: {
        // The stream information is zero-filled, with only width and height set; both are cut to
        // 16 bits.
        out.assign(famb::StreamInfo::kSize, 0);
        stream::StoreLE<uint16_t>(out, famb::StreamInfo::kWidth, static_cast<uint16_t>(width_));
        stream::StoreLE<uint16_t>(out, famb::StreamInfo::kHeight, static_cast<uint16_t>(height_));
        announced = out.size();
        break;
      }
      case ParamCommand::StartTransmission: {
        using S = famb::StartTransmissionPayload;
        // A payload of the wrong size yields session 0. The session is marked started only if it
        // is already in sessions_, but the observed list records it either way. The reply has no
        // payload and its status stays OK.
        const uint32_t session =
            payload.size() == S::kSize ? stream::LoadU32(payload, S::kSession) : 0;
        {
          std::lock_guard lock(mu_);
          if (const auto it = sessions_.find(session); it != sessions_.end()) it->second = true;
        }
        obs_.Change([&](SimObservationsB& o) { o.startSessions.push_back(session); });
        break;
      }
      case ParamCommand::Store:
        obs_.Change([](SimObservationsB& o) { ++o.stores; });
        break;
      // Setting the clock leaves the host clock alone and stores only the offset between the given
      // time and local now; reads add that offset back. For example, a time one hour ahead gives
      // an offset of 3600, so later reads run an hour ahead.
      case ParamCommand::Clock:
        if (write) {
          const auto t =
              payload.size() == famb::TC2Time::kSize ? famb::TC2Time::Parse(payload) : std::nullopt;
          if (t)
            clockOffset_ = DateTimeToSeconds(*t) - LocalNowSeconds();
          else
            status = kFailed;
        } else if (const auto t = famb::TC2Time::Build(
                       SecondsToDateTime(LocalNowSeconds() + clockOffset_.load()))) {
          out.assign(t->begin(), t->end());
          announced = out.size();
        } else {
          status = kFailed;
        }
        break;
      case ParamCommand::Reboot:
        // The reply only flags the reboot; the caller acts on a.reboot.
        a.reboot = true;
        obs_.Change([](SimObservationsB& o) { ++o.reboots; });
        break;
      case ParamCommand::FactoryDefaults:
        blocks_->RestoreDefaults();
        obs_.Change([](SimObservationsB& o) { ++o.defaultsRestored; });
        break;
      default:
        // Unknown commands fail with an empty payload.
        status = kFailed;
        break;
    }
  }
  req.status = status;
  obs_.Change([&](SimObservationsB& o) { o.params.push_back(req); });

  // The reply reuses the request head, so every field except direction and length comes back as
  // the client sent it.
  a.bytes.assign(head.begin(), head.end());
  stream::StoreLE<uint16_t>(a.bytes, L::kDirection, status);
  stream::StoreU32(a.bytes, L::kLength, static_cast<uint32_t>(announced));
  a.bytes.insert(a.bytes.end(), out.begin(), out.end());
  // The whole buffer is sent; after a cut reply, the announced length is larger than the payload
  // that follows.
  a.send = a.bytes.size();
  return a;
}

}  // namespace kw::sim
