#pragma once
// The two transports a line of units is reached by, for the tests that run
// the same checks on both through the one link interface.
#include <gtest/gtest.h>

#include <string>

enum class TTransport { serial, tcp };

inline std::string transportName(const ::testing::TestParamInfo<TTransport>& info)
{
    return info.param == TTransport::serial ? "Serial" : "Tcp";
}
