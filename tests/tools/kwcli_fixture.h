#pragma once
// kwcli run as a child process against the simulated device on loopback: a fresh folder
// for its files and a started simulator with its default streams.
#include <gtest/gtest.h>

#include <memory>

#include "platform/util_temp_dir.h"
#include "sim_device.h"

namespace kw::test {

class KwcliTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    device_ = std::make_unique<sim::SimDevice>(sim::SimConfig{});
    ASSERT_TRUE(device_->Start()) << device_->LastError();
  }
  void TearDown() override {
    device_->Stop();
    TempDirTest::TearDown();
  }
  std::unique_ptr<sim::SimDevice> device_;
};

}  // namespace kw::test
