#include <gtest/gtest.h>
#include <cstdint>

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

// The program is linked non-PIE: its image sits at the classic i386 base
// (0x08048000), far below the reserves' preferred bases at 0x20000000 and up.
static int kvImageMarker;
TEST(Build, IsNotPositionIndependent)
{
#if defined(__PIE__) || defined(__pie__)
	FAIL() << "built as position-independent code";
#endif
	EXPECT_LT(reinterpret_cast<uintptr_t>(&kvImageMarker), 0x20000000u);
}
