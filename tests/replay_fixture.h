// Replay and solver tests run headless passes, which draw nothing.
#pragma once

#include <gtest/gtest.h>

#include "tests/fake_platform.h"

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
};
