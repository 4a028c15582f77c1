#pragma once
// TC2ParamHead: the 88-byte header of every request and reply on the parameter
// connection (device port + 1).
//   0 head magic | 4 "video server" (24, stream-information request) | 28 user (20)
//   | 48 password (20) | 68 command | 70 request: direction (0 read, 1 write);
//   reply: status (0 success) | 72 parameter (327 for the colour operations) | 74 zero
//   | 76 zero | 80 payload length | 84 tail magic
// Replies are read as they come: their magics are not checked.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "famb/c2_head.h"
#include "famb/c2_text.h"
#include "stream/le_bytes.h"

namespace kw::famb {

struct C2ParamHeadLayout {
  static constexpr std::size_t kSize = 88;
  static constexpr std::size_t kMagic = 0;
  static constexpr std::size_t kGreeting = 4;
  static constexpr std::size_t kGreetingSize = 24;
  static constexpr std::size_t kUser = 28;
  static constexpr std::size_t kPassword = 48;
  static constexpr std::size_t kCredentialSize = 20;
  static constexpr std::size_t kCommand = 68;
  static constexpr std::size_t kDirection = 70;  // the reply's status
  static constexpr std::size_t kParameter = 72;
  static constexpr std::size_t kLength = 80;
  static constexpr std::size_t kTail = 84;
};
static_assert(C2ParamHeadLayout::kGreeting + C2ParamHeadLayout::kGreetingSize ==
              C2ParamHeadLayout::kUser);
static_assert(C2ParamHeadLayout::kUser + C2ParamHeadLayout::kCredentialSize ==
              C2ParamHeadLayout::kPassword);
static_assert(C2ParamHeadLayout::kPassword + C2ParamHeadLayout::kCredentialSize ==
              C2ParamHeadLayout::kCommand);
static_assert(C2ParamHeadLayout::kTail + 4 == C2ParamHeadLayout::kSize);

enum class ParamDirection : uint16_t { Read = 0, Write = 1 };

// The parameter value of the colour operations (0 inside the configuration read and
// write).
inline constexpr uint16_t kColourParameter = 327;

using ParamHeadBytes = std::array<uint8_t, C2ParamHeadLayout::kSize>;

struct TC2ParamHead {
  bool greeting = false;
  std::string_view user{};
  std::string_view password{};
  uint16_t command = 0;
  ParamDirection direction = ParamDirection::Read;
  uint16_t parameter = 0;
  uint32_t length = 0;

  ParamHeadBytes Build() const {
    using L = C2ParamHeadLayout;
    ParamHeadBytes b{};
    stream::StoreU32(b, L::kMagic, kHeadMagic);
    if (greeting) PutC2Text(b, L::kGreeting, L::kGreetingSize, kGreeting);
    PutC2Text(b, L::kUser, L::kCredentialSize, user);
    PutC2Text(b, L::kPassword, L::kCredentialSize, password);
    stream::StoreLE<uint16_t>(b, L::kCommand, command);
    stream::StoreLE<uint16_t>(b, L::kDirection, static_cast<uint16_t>(direction));
    stream::StoreLE<uint16_t>(b, L::kParameter, parameter);
    stream::StoreU32(b, L::kLength, length);
    stream::StoreU32(b, L::kTail, kTailMagic);
    return b;
  }
};

// What the client reads of a reply header.
struct ParamReply {
  uint16_t command = 0;
  uint16_t status = 0;  // 0: success
  uint32_t length = 0;  // payload bytes that follow

  static ParamReply Parse(std::span<const uint8_t, C2ParamHeadLayout::kSize> b) {
    using L = C2ParamHeadLayout;
    return {stream::LoadLE<uint16_t>(b, L::kCommand), stream::LoadLE<uint16_t>(b, L::kDirection),
            stream::LoadU32(b, L::kLength)};
  }
};

}  // namespace kw::famb
