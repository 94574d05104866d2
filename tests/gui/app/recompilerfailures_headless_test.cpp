// What start-up makes of recompilers that could not reserve their memory:
// each failure listed with its text, and the settings switched so that no
// processor is left on a recompiler that is not there.
#include "gui/app/RecompilerFailures.h"

#include "system/SysCpuProviderPack.h"
#include "x86emitter/CpuDetect.h"

#include <gtest/gtest.h>

namespace
{
	BaseVuCpuProvider* FailingProvider() { throw Exception::RuntimeError().SetBothMessages(L"no room for the cache"); }

	struct FailureCase
	{
		const char* name;
		bool eeMissing, zavedEr0Fails, superVu0Fails, superVu1Fails;
		bool useSuperVu0; // the settings choose SuperVU for VU0
		bool enableEE, enableVU0, useZavedER0, enableVU1, useZavedER1;
		std::vector<const wchar_t*> lines;
	};

	class RecompilerFailures : public ::testing::TestWithParam<FailureCase>
	{
	};
} // namespace

TEST_P(RecompilerFailures, SwitchOffWhatTheFailuresLeaveUnusable)
{
	const FailureCase& c = GetParam();
	CpuRecompilerRegistry registry = GetCpuRecompilerRegistry();
	if (c.eeMissing)
		registry.eeRecompiler = nullptr;
	if (c.zavedEr0Fails)
		registry.zavedEr0 = &FailingProvider;
	if (c.superVu0Fails)
		registry.superVu0 = &FailingProvider;
	if (c.superVu1Fails)
		registry.superVu1 = &FailingProvider;
	// The recompilers check the host's features when they reserve.
	DetectHostCpu();
	SysCpuProviderPack pack(registry);

	RecompilerSettings options;
	options.UseZavedER0 = !c.useSuperVu0;
	EXPECT_TRUE(pack.HasFailures(options) || !c.eeMissing);
	const wxString report = DisableFailedRecompilers(pack, options);

	EXPECT_EQ(bool(options.EnableEE), c.enableEE);
	EXPECT_TRUE(options.EnableIOP) << "the IOP recompiler reserved its memory";
	EXPECT_EQ(bool(options.EnableVU0), c.enableVU0);
	EXPECT_EQ(bool(options.UseZavedER0), c.useZavedER0);
	EXPECT_EQ(bool(options.EnableVU1), c.enableVU1);
	EXPECT_EQ(bool(options.UseZavedER1), c.useZavedER1);
	for (const wchar_t* line : c.lines)
		EXPECT_NE(report.Find(line), wxNOT_FOUND) << line << "\n"
												  << report;
	// One entry per failure, each ending in a blank line.
	EXPECT_EQ(size_t(report.Freq(L'*')), c.lines.size()) << report;
	EXPECT_TRUE(report.IsEmpty() || report.EndsWith(L"\n\n")) << report;
}

INSTANTIATE_TEST_SUITE_P(Cases, RecompilerFailures,
	::testing::Values(
		// Both VU0 recompilers gone: VU0 interprets.
		FailureCase{"BothVu0Recompilers", false, true, true, false, false, true, false, false, true, true,
			{L"* zavedER0\n\tno room for the cache\n\n", L"* SuperVU0\n\tno room for the cache\n\n"}},
		// zavedER0 gone, SuperVU0 there: VU0 stays recompiled on SuperVU.
		FailureCase{"ZavedEr0Only", false, true, false, false, false, true, true, false, true, true, {L"* zavedER0\n\t"}},
		// SuperVU0 gone while chosen: back to zavedER0, still recompiled.
		FailureCase{"ChosenSuperVu0", false, false, true, false, true, true, true, true, true, true, {L"* SuperVU0\n\t"}},
		// SuperVU1 gone while zavedER1 is chosen: nothing to switch.
		FailureCase{"UnchosenSuperVu1", false, false, false, true, false, true, true, true, true, true, {L"* SuperVU1\n\t"}},
		// No EE recompiler in the build: the EE interprets.
		FailureCase{"EeMissing", true, false, false, false, false, false, true, true, true, true, {L"* R5900 (EE)\n\t"}},
		FailureCase{"None", false, false, false, false, false, true, true, true, true, true, {}}),
	[](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });
