// The sampling profiler over a real guest run: guestrun --profile samples its
// core thread and, after 501 samples, reports the share of the translated
// code of the EE recompiler (tests/guest/hotloops.S) and of zavedER's VU0
// code (tests/guest/vcallmsloop.S) among the rest.

#include "support/GuestRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
	// The share of the "| name: NN.NN% |" line of the first report on stderr; -1 when there is none.
	double ShareOf(const std::string& err, const std::string& name)
	{
		const size_t report = err.find("Sampling Profiler Results:");
		if (report == std::string::npos)
			return -1;
		const std::string key = "| " + name + ": ";
		const size_t at = err.find(key, report);
		return at == std::string::npos ? -1 : std::strtod(err.c_str() + at + key.size(), nullptr);
	}
} // namespace

TEST(GuestSamplingProfiler, ReportsTheRecompilersShares)
{
	struct Case
	{
		const char* rom;
		const char* engines;
		const char* range;
	} cases[] = {
		{"hotloops", " --ee=rec", "EErec"},
		{"vcallmsloop", " --ee=rec --vu0=zaveder", "dOV0rec"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.rom);
		if (!KvTest::GuestRomBuilt(c.rom))
			GTEST_SKIP() << KvTest::GuestRomPath(c.rom) << " is not built";
		// Long enough for 501 samples of 5 ms on a loaded host, where a sample
		// waits for the sampled thread to be scheduled.
		const KvTest::GuestRunResult r = KvTest::GuestRunnerRun(
			KvTest::GuestRomPath(c.rom) + c.engines + " --profile --cycles 1000000000000 --seconds 15");
		EXPECT_EQ(r.exitCode, 2) << r.err;
		EXPECT_GT(ShareOf(r.err, c.range), 0.0) << r.err;
		EXPECT_GE(ShareOf(r.err, "Recs Total"), ShareOf(r.err, c.range)) << r.err;
	}
}
