#include <gtest/gtest.h>

// The build must produce 32-bit code with SSE arithmetic: the emulated
// single-precision results depend on it.
TEST(Build, Is32BitWithSseMath)
{
    EXPECT_EQ(sizeof(void*), 4u);
#if !defined(__SSE2__) || !defined(__SSE_MATH__)
    FAIL() << "SSE2 arithmetic is not enabled";
#endif
    volatile float a = 16777216.0f, b = 1.0f;
    EXPECT_EQ(a + b, 16777216.0f); // no extended-precision intermediate
}
