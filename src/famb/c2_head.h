#pragma once
// TC2Head: the 48-byte header of every packet on a family-B device port (the client's
// requests, the device's replies and notifications).
//   0 head magic | 4 "video server" (24, login and open-stream requests) | 28 command
//   | 30 sub-code (PTZ action, alarm kind) | 32 PTZ argument 1 | 34 PTZ argument 2
//   | 36 zero | 40 payload length | 44 tail magic
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "famb/c2_text.h"
#include "stream/le_bytes.h"

namespace kw::famb {

inline constexpr uint32_t kHeadMagic = 0x123AB678;
inline constexpr uint32_t kTailMagic = 0x876CD321;
// The greeting that opens the login, open-stream and stream-information requests.
inline constexpr std::string_view kGreeting = "video server";

struct C2HeadLayout {
  static constexpr std::size_t kSize = 48;
  static constexpr std::size_t kMagic = 0;
  static constexpr std::size_t kGreeting = 4;
  static constexpr std::size_t kGreetingSize = 24;
  static constexpr std::size_t kCommand = 28;
  static constexpr std::size_t kSubCode = 30;
  static constexpr std::size_t kArg1 = 32;
  static constexpr std::size_t kArg2 = 34;
  static constexpr std::size_t kZero = 36;
  static constexpr std::size_t kLength = 40;
  static constexpr std::size_t kTail = 44;
};
static_assert(C2HeadLayout::kGreeting + C2HeadLayout::kGreetingSize == C2HeadLayout::kCommand);
static_assert(C2HeadLayout::kArg2 + 2 == C2HeadLayout::kZero);
static_assert(C2HeadLayout::kTail + 4 == C2HeadLayout::kSize);

struct TC2Head {
  bool greeting = false;  // "video server" at offset 4
  uint16_t command = 0;
  uint16_t subCode = 0;
  uint16_t arg1 = 0;
  uint16_t arg2 = 0;
  uint32_t length = 0;  // payload bytes after the header

  std::array<uint8_t, C2HeadLayout::kSize> Build() const {
    using L = C2HeadLayout;
    std::array<uint8_t, L::kSize> b{};
    stream::StoreU32(b, L::kMagic, kHeadMagic);
    if (greeting) PutC2Text(b, L::kGreeting, L::kGreetingSize, kGreeting);
    stream::StoreLE<uint16_t>(b, L::kCommand, command);
    stream::StoreLE<uint16_t>(b, L::kSubCode, subCode);
    stream::StoreLE<uint16_t>(b, L::kArg1, arg1);
    stream::StoreLE<uint16_t>(b, L::kArg2, arg2);
    stream::StoreU32(b, L::kLength, length);
    stream::StoreU32(b, L::kTail, kTailMagic);
    return b;
  }

  // Reads the fields of a received header; nothing when fewer than 48 bytes are given.
  // The magics are not checked here: each exchange decides what it trusts.
  static std::optional<TC2Head> Parse(std::span<const uint8_t> b) {
    using L = C2HeadLayout;
    if (b.size() < L::kSize) return std::nullopt;
    TC2Head h;
    h.greeting = C2Text(b, L::kGreeting, L::kGreetingSize) == kGreeting;
    h.command = stream::LoadLE<uint16_t>(b, L::kCommand);
    h.subCode = stream::LoadLE<uint16_t>(b, L::kSubCode);
    h.arg1 = stream::LoadLE<uint16_t>(b, L::kArg1);
    h.arg2 = stream::LoadLE<uint16_t>(b, L::kArg2);
    h.length = stream::LoadU32(b, L::kLength);
    return h;
  }

  static bool HasMagics(std::span<const uint8_t> b) {
    return b.size() >= C2HeadLayout::kSize &&
           stream::LoadU32(b, C2HeadLayout::kMagic) == kHeadMagic &&
           stream::LoadU32(b, C2HeadLayout::kTail) == kTailMagic;
  }
};

}  // namespace kw::famb
