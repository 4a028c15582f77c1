#include "famb/frame_assembler.h"

#include <algorithm>
#include <cstring>

namespace kw::famb {

FrameAssembler::FrameAssembler(StreamKind kind, Sink sink)
    : kind_(kind), sink_(std::move(sink)), frame_(kRoom + MaxPayload(kind)) {}

std::size_t FrameAssembler::Pending() const {
  switch (state_) {
    case State::Header:
      return headFill_;
    case State::Payload:
      return C2FrameHeadLayout::kSize + payloadFill_;
    case State::Seek:
      return magicMatched_;
  }
  return 0;
}

void FrameAssembler::Feed(std::span<const uint8_t> bytes) {
  Process(bytes);
}

void FrameAssembler::Process(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    std::size_t used = 0;
    switch (state_) {
      case State::Header:
        used = TakeHeader(bytes);
        break;
      case State::Payload:
        used = TakePayload(bytes);
        break;
      case State::Seek:
        used = SeekMagic(bytes);
        break;
    }
    bytes = bytes.subspan(used);
  }
}

std::size_t FrameAssembler::TakeHeader(std::span<const uint8_t> bytes) {
  const std::size_t n = std::min(bytes.size(), head_.size() - headFill_);
  std::memcpy(head_.data() + headFill_, bytes.data(), n);
  headFill_ += n;
  if (headFill_ < head_.size()) return n;
  const TC2FrameHead h = TC2FrameHead::Parse(head_, kind_);
  if (!h.Acceptable(kind_)) {
    DropHeader();
    return n;
  }
  keyFrame_ = h.keyFrame;
  payloadSize_ = static_cast<std::size_t>(h.length);
  payloadFill_ = 0;
  state_ = State::Payload;
  return n;
}

std::size_t FrameAssembler::TakePayload(std::span<const uint8_t> bytes) {
  const std::size_t n = std::min(bytes.size(), payloadSize_ - payloadFill_);
  std::memcpy(frame_.data() + kRoom + payloadFill_, bytes.data(), n);
  payloadFill_ += n;
  if (payloadFill_ == payloadSize_) {
    state_ = State::Header;
    headFill_ = 0;
    ++frames_;
    sink_(std::span<uint8_t>(frame_.data(), kRoom + payloadSize_), keyFrame_);
  }
  return n;
}

// Drops a header that is not a frame's and looks for the next frame magic, starting
// with the header's own bytes after its first.
void FrameAssembler::DropHeader() {
  ++badHeaders_;
  std::array<uint8_t, C2FrameHeadLayout::kSize - 1> rest{};
  std::memcpy(rest.data(), head_.data() + 1, rest.size());
  headFill_ = 0;
  magicMatched_ = 0;
  state_ = State::Seek;
  ++skipped_;  // the header's first byte
  // Fifteen bytes hold at most a partial header, so this never completes a frame or
  // drops another header.
  Process(rest);
}

std::size_t FrameAssembler::SeekMagic(std::span<const uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t b = bytes[i];
    if (b == kFrameMagicBytes[magicMatched_]) {
      if (++magicMatched_ == kFrameMagicBytes.size()) {
        std::memcpy(head_.data(), kFrameMagicBytes.data(), kFrameMagicBytes.size());
        headFill_ = kFrameMagicBytes.size();
        magicMatched_ = 0;
        state_ = State::Header;
        return i + 1;
      }
      continue;
    }
    // The magic starts with two zero bytes: a zero after a partial match may still
    // begin (or continue) one.
    const std::size_t before = magicMatched_;
    magicMatched_ = b == 0 ? (before >= 2 ? 2 : 1) : 0;
    skipped_ += before + 1 - magicMatched_;
  }
  return bytes.size();
}

}  // namespace kw::famb
