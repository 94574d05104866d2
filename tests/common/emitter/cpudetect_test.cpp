// Host CPU detection: feature bits from recorded cpuid tables, the affinity
// scope on a fake affinity layer, and the real host checked for sanity.

#include "x86emitter/CpuDetect.h"

#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <unistd.h>

namespace
{
	// Checks HostCpuCapabilities against recorded cpuid answers, so vendor, family, feature and
	// brand decoding can be tested without the matching processor. RecordedCpuid takes the place
	// of the CPU and counts xgetbv calls, while FakeAffinity takes the place of the thread
	// affinity calls and counts restores. Most tests build a record, pass it to Identify and
	// compare the resulting fields; the last one makes the same calls on the real host.
	// HostMxcsrMask is a global that DetectMxcsrMask writes, so the tests that call it save the
	// value first and put it back.
	struct Leaf
	{
		uint32_t eax, ebx, ecx, edx;
	};

	// cpuid answers from a table; leaves not in it read as zeros.
	class RecordedCpuid : public CpuidSource
	{
	public:
		std::map<uint32_t, Leaf> leaves;
		uint64_t xcr0 = 0;
		// Mutable because Xgetbv is const; the count lets a test prove that the instruction was
		// not used.
		mutable int xgetbvCalls = 0;

		void Cpuid(uint32_t leaf, uint32_t out[4]) const override
		{
			// Uses find because the method is const and operator[] would insert the missing leaf.
			auto it = leaves.find(leaf);
			const Leaf l = it == leaves.end() ? Leaf{0, 0, 0, 0} : it->second;
			out[0] = l.eax;
			out[1] = l.ebx;
			out[2] = l.ecx;
			out[3] = l.edx;
		}
		// The register number is ignored, so every read returns xcr0.
		uint64_t Xgetbv(uint32_t) const override
		{
			++xgetbvCalls;
			return xcr0;
		}

		// The 12 vendor characters as leaf 0 spreads them over EBX, EDX, ECX.
		void SetVendor(uint32_t maxLeaf, const char* vendor)
		{
			Leaf l{maxLeaf, 0, 0, 0};
			// "GenuineIntel" becomes "Genu" in EBX, "ineI" in EDX and "ntel" in ECX. Exactly 12
			// characters are read, so a shorter name would be read past its end. EAX holds the
			// highest basic leaf.
			std::memcpy(&l.ebx, vendor, 4);
			std::memcpy(&l.edx, vendor + 4, 4);
			std::memcpy(&l.ecx, vendor + 8, 4);
			leaves[0] = l;
		}
		// Spreads the text over leaves 80000002h to 80000004h, 16 bytes each. This relies on Leaf
		// being four adjacent 32-bit words in the order EAX, EBX, ECX, EDX. "Test Core i7 @
		// 3.40GHz" puts "Test Core i7 @ 3" in the first leaf and ".40GHz" in the second; the rest
		// is zero.
		void SetBrand(const char* brand)
		{
			char text[48] = {};
			std::strncpy(text, brand, sizeof(text));
			for (uint32_t i = 0; i < 3; ++i)
				std::memcpy(&leaves[0x80000002u + i], text + 16 * i, 16);
		}
	};

	const uint32_t EdxSse2Era = 0x178BFBFF; // FPU..PAE, CX8, APIC, SEP..CLFSH, MMX, FXSR, SSE, SSE2, HTT
	const uint32_t EcxSse41 = 0x00080201;   // SSE3, SSSE3, SSE4.1
	const uint32_t EcxAvx = 0x1C981203;     // + FMA (12), SSE4.2, OSXSAVE (27), AVX (28)

	RecordedCpuid IntelWithAvx()
	{
		RecordedCpuid cpu;
		cpu.SetVendor(0xD, "GenuineIntel");
		// Signature 306C3h holds stepping 3 in bits 0-3, model Ch in bits 4-7, family 6 in bits
		// 8-11 and type 0 in bits 12-13.
		cpu.leaves[1] = {0x000306C3, 0, EcxAvx, EdxSse2Era};
		// EAX is the highest extended leaf, so it must reach 80000004h for the brand text to be in
		// range.
		cpu.leaves[0x80000000u] = {0x80000008u, 0, 0, 0};
		cpu.leaves[0x80000001u] = {0, 0, 0x21, 0x2C100800}; // long mode (29), NX
		cpu.SetBrand("Test Core i7 @ 3.40GHz");
		// Bits 0, 1 and 2 say that the OS saves x87, SSE and AVX state.
		cpu.xcr0 = 7;
		return cpu;
	}

	RecordedCpuid AmdWith3DNow()
	{
		RecordedCpuid cpu;
		cpu.SetVendor(1, "AuthenticAMD");
		cpu.leaves[1] = {0x00020FB1, 0, 0x00000001, EdxSse2Era};
		cpu.leaves[0x80000000u] = {0x80000018u, 0, 0, 0};
		// MMX extensions (22), long mode (29), 3DNow! extensions (30), 3DNow! (31); SSE4a (ecx 6).
		cpu.leaves[0x80000001u] = {0, 0, 0x40, 0xE0400000};
		cpu.SetBrand("Test Athlon 64 X2");
		return cpu;
	}
} // namespace

TEST(CpuDetect, IdentifiesRecordedProcessors)
{
	struct Case
	{
		const char* what;
		RecordedCpuid cpu;
		int vendor;
		uint32_t family, model, stepping, type;
		uint32_t features, extended;
		const char* brand;
	};
	RecordedCpuid other;
	other.SetVendor(1, "OtherMakerXY");
	// Signature 2543h gives stepping 3, model 4, family 5 and type 2. There is no leaf 80000000h,
	// so it reads as zero and the extended features and brand are expected to be empty.
	other.leaves[1] = {0x00002543, 0, 0x00000001, 0x0383F9FF};
	RecordedCpuid noOsAvx = IntelWithAvx();
	noOsAvx.xcr0 = 1; // the OS saves no SSE/AVX state
	RecordedCpuid noOsxsave = IntelWithAvx();
	noOsxsave.leaves[1].ecx &= ~(1u << 27); // AVX without OSXSAVE: xgetbv may not be used
	RecordedCpuid noLeaves;
	noLeaves.SetVendor(0, "GenuineIntel");
	noLeaves.leaves[1] = {0x000306C3, 0, EcxAvx, EdxSse2Era}; // must not be read

	// EDX 178BFBFF packs to 02F2FFFF: bits 0-15 and 17 (no PSN), MMX, FXSR,
	// SSE, SSE2, HTT.
	const uint32_t sse2Era = 0x02F2FFFF;
	// Model is the 4-bit base field alone: 306C3h gives Ch even though its extended model bits
	// hold 3. Vendor is 0 for Intel, 1 for AMD and 2 for other makers.
	const Case cases[] = {
		{"Intel with AVX", IntelWithAvx(), 0, 6, 0xC, 3, 0,
			sse2Era | CpuFeature_SSE3 | CpuFeature_SSSE3 | CpuFeature_SSE41 | CpuFeature_SSE42,
			CpuExtFeature_AVX | CpuExtFeature_FMA | CpuExtFeature_LongMode, "Test Core i7 @ 3.40GHz"},
		{"AMD with 3DNow!", AmdWith3DNow(), 1, 0xF, 0xB, 1, 0, sse2Era | CpuFeature_SSE3,
			CpuExtFeature_AmdMmx | CpuExtFeature_LongMode | CpuExtFeature_3DNowExt | CpuExtFeature_3DNow | CpuExtFeature_SSE4a,
			"Test Athlon 64 X2"},
		{"another maker", other, 2, 5, 4, 3, 2,
			0x1070FEFF, // EDX 0383F9FF: no APIC, no PSN or CLFSH, no SSE2; SSE3 from ECX
			0, ""},
		{"AVX without OS support", noOsAvx, 0, 6, 0xC, 3, 0,
			sse2Era | CpuFeature_SSE3 | CpuFeature_SSSE3 | CpuFeature_SSE41 | CpuFeature_SSE42, CpuExtFeature_LongMode,
			"Test Core i7 @ 3.40GHz"},
		{"AVX without OSXSAVE", noOsxsave, 0, 6, 0xC, 3, 0,
			sse2Era | CpuFeature_SSE3 | CpuFeature_SSSE3 | CpuFeature_SSE41 | CpuFeature_SSE42, CpuExtFeature_LongMode,
			"Test Core i7 @ 3.40GHz"},
		{"no leaves beyond 0", noLeaves, 0, 0, 0, 0, 0, 0, 0, ""},
	};
	for (const Case& c : cases)
	{
		// A new object for each case, because Identify ignores every call after its first.
		HostCpuCapabilities caps;
		caps.Identify(c.cpu);
		EXPECT_TRUE(caps.Identified) << c.what;
		EXPECT_EQ(caps.VendorIndex, c.vendor) << c.what;
		EXPECT_EQ(caps.Family, c.family) << c.what;
		EXPECT_EQ(caps.Model, c.model) << c.what;
		EXPECT_EQ(caps.Stepping, c.stepping) << c.what;
		EXPECT_EQ(caps.Type, c.type) << c.what;
		EXPECT_EQ(caps.Features, c.features) << c.what << std::hex << " got " << caps.Features << " want " << c.features;
		EXPECT_EQ(caps.ExtendedFeatures, c.extended) << c.what;
		EXPECT_STREQ(caps.BrandName, c.brand) << c.what;
		// xgetbv raises an invalid opcode fault on a CPU without OSXSAVE (ECX bit 27), so such a
		// record must show no call.
		if (!((c.cpu.leaves.count(1) ? c.cpu.leaves.at(1).ecx : 0) & (1u << 27)))
			EXPECT_EQ(c.cpu.xgetbvCalls, 0) << c.what;
		EXPECT_EQ(std::string(caps.VendorName), std::string(c.what == std::string("another maker") ? "OtherMakerXY" : c.vendor == 0 ? "GenuineIntel"
																																	: "AuthenticAMD"));
		EXPECT_EQ(caps.PhysicalCores, 0u);

		// The MXCSR mask follows the record: without SSE it is left alone.
		const uint32_t saved = HostMxcsrMask;
		// A marker value: the record with no leaves beyond 0 reports no SSE, and there the marker
		// must survive.
		HostMxcsrMask = 0x1234;
		const uint32_t mask = caps.DetectMxcsrMask();
		if (caps.Has(CpuFeature_SSE))
			EXPECT_NE(mask, 0x1234u) << c.what;
		else
			EXPECT_EQ(mask, 0x1234u) << c.what;
		EXPECT_EQ(HostMxcsrMask, mask) << c.what;
		HostMxcsrMask = saved;
	}
}

TEST(CpuDetect, IdentifyRunsOnceAndXgetbvOnlyWithOsxsave)
{
	HostCpuCapabilities caps;
	RecordedCpuid amd = AmdWith3DNow();
	caps.Identify(amd);
	EXPECT_EQ(amd.xgetbvCalls, 0);
	RecordedCpuid intel = IntelWithAvx();
	caps.Identify(intel);
	EXPECT_EQ(caps.VendorIndex, 1); // the second call changed nothing
	EXPECT_EQ(intel.xgetbvCalls, 0);

	HostCpuCapabilities withAvx;
	// The same record on a fresh object raises the count from 0 to 1, which shows that the zero
	// above came from the ignored second call and not from the record.
	withAvx.Identify(intel);
	EXPECT_EQ(intel.xgetbvCalls, 1);
}

TEST(CpuDetect, AmdAdjustmentClearsHtt)
{
	RecordedCpuid amd = AmdWith3DNow();
	HostCpuCapabilities caps;
	caps.Identify(amd);
	// An assertion, because the check after the adjustment would prove nothing if the bit were
	// already clear.
	ASSERT_TRUE(caps.Has(CpuFeature_HTT));
	caps.ApplyAmdAdjustment(amd);
	EXPECT_FALSE(caps.Has(CpuFeature_HTT));

	// An older AMD without leaf 80000008h, and an Intel processor, keep it.
	amd.leaves[0x80000000u].eax = 0x80000004u;
	// A new object is needed, since caps is already identified and would not take in the changed
	// record.
	HostCpuCapabilities older;
	older.Identify(amd);
	older.ApplyAmdAdjustment(amd);
	EXPECT_TRUE(older.Has(CpuFeature_HTT));
	// This record also reports leaf 80000008h as its highest, so it is the vendor that must keep
	// HTT set here.
	RecordedCpuid intel = IntelWithAvx();
	HostCpuCapabilities intelCaps;
	intelCaps.Identify(intel);
	intelCaps.ApplyAmdAdjustment(intel);
	EXPECT_TRUE(intelCaps.Has(CpuFeature_HTT));
}

TEST(CpuDetect, TypeNames)
{
	// The index is the Type value. The cpuid field has two bits, so 4 lies outside it and checks
	// the fallback name.
	const char* names[] = {"Standard OEM", "Overdrive", "Dual", "Reserved", "Unknown"};
	for (uint32_t t = 0; t < 5; ++t)
	{
		HostCpuCapabilities caps;
		caps.Type = t;
		EXPECT_STREQ(caps.GetTypeName(), names[t]);
	}
}

TEST(CpuDetect, ClockMeasurementSpan)
{
	struct Case
	{
		uint64_t frequency, ticks;
		uint32_t divisor;
	};
	// The divisor is the span in microseconds, so cycles divided by it give MHz. 3579545 / 500 is
	// 7159 ticks, or 2000 us; 10000000 / 1000 is 10000 ticks, or 1000 us. Rows whose frequency
	// leaves 400 or more after division by 1000 (545, 400) expect 2000, and the others (0, 0, 399)
	// expect 1000.
	const Case cases[] = {{3579545, 7159, 2000}, {10000000, 10000, 1000}, {1000000000, 1000000, 1000}, {2400, 4, 2000}, {1399, 1, 1000}};
	for (const Case& c : cases)
	{
		uint64_t ticks;
		uint32_t divisor;
		MhzMeasurementSpan(c.frequency, ticks, divisor);
		EXPECT_EQ(ticks, c.ticks) << c.frequency;
		EXPECT_EQ(divisor, c.divisor) << c.frequency;
	}
}

namespace
{
	class FakeAffinity : public CpuAffinityLayer
	{
	public:
		bool readable = true;
		bool pinWorks = true;
		uint32_t processMask = 0x0C, systemMask = 0xFF;
		// Stays -1 until PinThread is called, and also records an attempt that fails.
		mutable int pinnedTo = -1;
		mutable int restores = 0;

		bool GetMasks(cpu_set_t& process, cpu_set_t& system) const override
		{
			CPU_ZERO(&process);
			CPU_ZERO(&system);
			// Bit i of each word stands for CPU i, so 0Ch means CPUs 2 and 3. The sets are filled
			// even when readable is false.
			for (int i = 0; i < 32; ++i)
			{
				if (processMask >> i & 1)
					CPU_SET(i, &process);
				if (systemMask >> i & 1)
					CPU_SET(i, &system);
			}
			return readable;
		}
		bool PinThread(int cpu, cpu_set_t& previous) const override
		{
			CPU_ZERO(&previous);
			pinnedTo = cpu;
			return pinWorks;
		}
		void RestoreThread(const cpu_set_t&) const override { ++restores; }
	};
} // namespace

TEST(CpuDetect, AffinityScopePinsTheFirstProcessCpu)
{
	FakeAffinity layer;
	{
		// The inner block ends the scope's life, so the restore done by its destructor can be
		// counted below.
		ScopedCoreAffinity scope(layer);
		EXPECT_EQ(layer.pinnedTo, 2);
		EXPECT_EQ(scope.PinnedCpu(), 2);
	}
	EXPECT_EQ(layer.restores, 1);

	// An empty process mask tries CPU 0.
	layer.processMask = 0;
	{
		ScopedCoreAffinity scope(layer);
		EXPECT_EQ(layer.pinnedTo, 0);
	}

	// Unreadable masks: nothing pinned, nothing restored.
	FakeAffinity unreadable;
	unreadable.readable = false;
	{
		ScopedCoreAffinity scope(unreadable);
		EXPECT_EQ(unreadable.pinnedTo, -1);
	}
	EXPECT_EQ(unreadable.restores, 0);
}

TEST(CpuDetect, AffinityFailureIsReportedAndNotRestored)
{
	KvTest::ConsoleCapture capture;
	FakeAffinity layer;
	layer.pinWorks = false;
	// 30h means CPUs 4 and 5; the lower one, 4, is the CPU named in the message.
	layer.processMask = 0x30;
	layer.systemMask = 0xFF;
	{
		ScopedCoreAffinity scope(layer);
		EXPECT_EQ(scope.PinnedCpu(), -1);
	}
	EXPECT_EQ(layer.restores, 0);
	const auto lines = capture.lines();
	ASSERT_EQ(lines.size(), 1u);
	// The whole text is compared, so any change to the wording or to the eight-digit masks must be
	// repeated here.
	EXPECT_EQ(lines[0].text, wxString(L"CpuDetect: SetThreadAffinityMask failed...\n\tSystem affinity: 0x000000ff, process affinity: 0x00000030, CPU: 4"));
}

TEST(CpuDetect, LogicalCpuCount)
{
	FakeAffinity layer;
	// Four bits in each of two bytes make 8. The process mask 0Ch would give 2, so this also shows
	// which mask is counted.
	layer.systemMask = 0x0F0F;
	HostCpuCapabilities caps;
	caps.CountLogicalCpus(layer);
	EXPECT_EQ(caps.LogicalCores, 8u);
	// With unreadable masks the count falls back to 1, replacing the earlier 8.
	layer.readable = false;
	caps.CountLogicalCpus(layer);
	EXPECT_EQ(caps.LogicalCores, 1u);
}

TEST(CpuDetect, RealHostIsSane)
{
	HostCpuCapabilities caps;
	caps.Identify();
	caps.ApplyAmdAdjustment();
	caps.CountLogicalCpus();
	EXPECT_TRUE(caps.Has(CpuFeature_SSE));
	EXPECT_TRUE(caps.Has(CpuFeature_SSE2));
	EXPECT_TRUE(caps.Has(CpuFeature_MMX));
	EXPECT_TRUE(caps.Has(CpuFeature_TSC));
	// Holds where the system mask covers exactly the online CPUs.
	EXPECT_EQ(caps.LogicalCores, static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
	EXPECT_EQ(std::strlen(caps.VendorName), 12u);

	const uint32_t saved = HostMxcsrMask;
	const uint32_t mask = caps.DetectMxcsrMask();
	EXPECT_EQ(mask, HostMxcsrMask);
	EXPECT_EQ(mask & 0xFFBF, 0xFFBFu); // every bit but DAZ is accepted on an SSE2 host
	HostMxcsrMask = saved;

	EXPECT_TRUE(CanTestInstructionSets());
	const uint32_t mhz = caps.CalculateMHz();
	// The limits are wide because the clock is measured, but they still catch a wrong unit: 3 GHz
	// given in kHz would be 3000000.
	EXPECT_GT(mhz, 50u);
	EXPECT_LT(mhz, 20000u);
}
