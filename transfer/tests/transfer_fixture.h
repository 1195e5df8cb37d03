// The ZModem rig as a test fixture, with helpers for the files in its
// directory.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "transfer/tests/zmodem_rig.h"

namespace transfer {

class TransferTest : public ::testing::Test, public ZmodemRig {
protected:
    TransferTest() : ZmodemRig(20000) {}  // the clock moves 20 ms whenever the program waits
    void SetUp() override { ASSERT_TRUE(ready()); }

    std::string readFile(const std::string& name) const;
    void writeFile(const std::string& name, const std::string& data) const;
    bool exists(const std::string& name) const;
};

// `count` bytes of a repeatable pseudo-random pattern.
std::string patternBytes(size_t count, uint32_t seed = 1);

}  // namespace transfer
