#include "text/xor_bytes.h"

#include <gtest/gtest.h>

TEST(XorBytes, FlipsEachByteWithTheLowByteOfTheKey) {
    EXPECT_EQ(xorBytes("", 0x5A), "");
    EXPECT_EQ(xorBytes("\x01\x02\xFF", 0x0F), "\x0E\x0D\xF0");
    // Only the low byte of the key has effect.
    EXPECT_EQ(xorBytes("abc", 0x1220), xorBytes("abc", 0x20));
    EXPECT_EQ(xorBytes(xorBytes("http://", 0x37), 0x37), "http://");
}
