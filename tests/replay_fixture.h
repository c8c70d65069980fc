// Replay and solver tests run headless passes; drawing is not recorded.
#pragma once

#include <gtest/gtest.h>

#include "tests/fake_platform.h"

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    fake::SetRecording(false);
  }
  void TearDown() override { fake::SetRecording(true); }
};
