// Windows Sockets, started once for the whole test program as every caller of
// the LPR library must start them.
#pragma once

#include <gtest/gtest.h>
#include <winsock2.h>

class WinsockEnvironment : public testing::Environment {
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(1, 1), &data));
  }
  void TearDown() override { WSACleanup(); }
};

inline testing::Environment *const kWinsock =
    testing::AddGlobalTestEnvironment(new WinsockEnvironment);
