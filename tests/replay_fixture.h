// Replay and solver tests run headless passes in a scratch directory, so a
// speed-run clear never touches a real "save.dat"; drawing is not recorded.
#pragma once

#include <gtest/gtest.h>

#include "tests/fake_platform.h"
#include "tools/replay/replay_run.h"

class ReplayScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    fake::SetRecording(false);
    ASSERT_TRUE(scratch_.ok());
  }
  void TearDown() override { fake::SetRecording(true); }
  vrp::ScratchDirectory scratch_;
};
