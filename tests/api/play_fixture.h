#pragma once
// Creates a play object through KwNet_Init with a StrictMock behind it: any operation
// the test did not expect fails the test, so each entry point is checked for reaching
// exactly its own operation.
#include <gtest/gtest.h>

#include <memory>

#include "api/play_families.h"
#include "kwsdk/kwsdk.h"
#include "mock_play.h"

namespace kw::test {

class PlayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    api::SetPlayCreatorOverride([this](int devType, int decodeThread) {
      auto p = std::make_shared<::testing::StrictMock<MockPlay>>(devType, decodeThread);
      mock_ = p.get();
      return p;
    });
    ASSERT_EQ(KwNet_Init(&handle_, devType_, 0), 1);
    ASSERT_GT(handle_, 0);
  }
  void TearDown() override {
    if (handle_ && mock_) {
      EXPECT_CALL(*mock_, Stop()).WillOnce(::testing::Return(true));
      EXPECT_CALL(*mock_, DisConn()).WillOnce(::testing::Return(true));
      EXPECT_EQ(KwNet_Free(handle_), 1);
    }
    api::SetPlayCreatorOverride(nullptr);
  }
  MockPlay& Mock() { return *mock_; }

  int devType_ = 11;
  int handle_ = 0;
  ::testing::StrictMock<MockPlay>* mock_ = nullptr;
};

}  // namespace kw::test
