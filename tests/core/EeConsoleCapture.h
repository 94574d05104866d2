#pragma once

// The shared console capture under its older name, for suites not yet switched
// to including it directly.

#include "support/ConsoleCapture.h"

namespace EeTest
{
	using KvTest::ConsoleCapture;
} // namespace EeTest
