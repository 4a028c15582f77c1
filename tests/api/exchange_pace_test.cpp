// Command exchanges through the C interface keep pace with the device: a command packet
// goes out in 536-byte pieces, and none of them may wait for the device's (delayed)
// acknowledgement of the one before, which held each exchange up by some 40 ms. Over
// loopback an exchange takes well under a millisecond (more in the sanitizer builds); the
// bound is 25 ms an exchange, half of what the held-up exchanges took.
#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "kwsdk/kwsdk.h"
#include "sim_device.h"

namespace kw::test {
namespace {

TEST(ExchangePace, RecordGetsDoNotWaitForDelayedAcknowledgements) {
  sim::SimDevice device{sim::SimConfig{}};
  ASSERT_TRUE(device.Start()) << device.LastError();
  int h = 0;
  ASSERT_EQ(KwNet_Init(&h, 11, 0), 1);
  ASSERT_EQ(KwNet_Connect(h, "admin", "admin", "127.0.0.1", "127.0.0.1", device.Port(), 3000), 1);
  constexpr int kGets = 50;
  std::array<uint8_t, 180> devInfo{};
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kGets; ++i) ASSERT_EQ(KwNet_Get_DevInfo(h, devInfo.data()), 1);
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(took, kGets * std::chrono::milliseconds(25));
  EXPECT_EQ(KwNet_Free(h), 1);
}

}  // namespace
}  // namespace kw::test
