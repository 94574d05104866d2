/*
 * Fills the global HostCpuCaps with the processor's vendor, feature bits, logical core count and
 * MXCSR mask, and measures its clock rate. DetectHostCpu runs the detection steps once, in an
 * order that matters, because later steps read the vendor and feature word that Identify stores.
 * Raw cpuid, xgetbv and affinity calls go through two small layer objects that are passed in as
 * parameters. CalculateMHz stands apart from that sequence and counts time-stamp ticks over a
 * short span while the thread is pinned to one CPU.
 */
#include "x86emitter/CpuDetect.h"

#include "Utilities/Console.h"
#include "x86emitter/xWriter.h"

#include <chrono>
#include <cpuid.h>
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <x86intrin.h>

// Holds until DetectMxcsrMask replaces it, and stays on a processor without SSE. Bits 0 to 15 are
// set except bit 6, the denormals-are-zero flag.
uint32_t HostMxcsrMask = 0xFFBF;
HostCpuCapabilities HostCpuCaps;

// ---- the host's cpuid and affinity ----

void CpuidSource::Cpuid(uint32_t leaf, uint32_t out[4]) const
{
	unsigned a = 0, b = 0, c = 0, d = 0;
	__cpuid(leaf, a, b, c, d);
	// Callers index the result in the order EAX, EBX, ECX, EDX.
	out[0] = a;
	out[1] = b;
	out[2] = c;
	out[3] = d;
}

uint64_t CpuidSource::Xgetbv(uint32_t reg) const
{
	uint32_t low, high;
	__asm__ __volatile__("xgetbv"
						 : "=a"(low), "=d"(high)
						 : "c"(reg));
	return (static_cast<uint64_t>(high) << 32) | low;
}

bool CpuAffinityLayer::GetMasks(cpu_set_t& process, cpu_set_t& system) const
{
	CPU_ZERO(&process);
	CPU_ZERO(&system);
	// Pid 0 asks for the calling thread's own mask, so a thread that is already pinned sees only
	// its own CPU here.
	if (sched_getaffinity(0, sizeof(process), &process) != 0)
		return false;
	const long online = sysconf(_SC_NPROCESSORS_ONLN);
	if (online <= 0)
		return false;
	for (long cpu = 0; cpu < online && cpu < CPU_SETSIZE; ++cpu)
		CPU_SET(cpu, &system);
	return true;
}

bool CpuAffinityLayer::PinThread(int cpu, cpu_set_t& previous) const
{
	// The old mask is read before anything changes, so a false return leaves the thread's affinity
	// as it was.
	if (pthread_getaffinity_np(pthread_self(), sizeof(previous), &previous) != 0)
		return false;
	cpu_set_t one;
	CPU_ZERO(&one);
	CPU_SET(cpu, &one);
	return pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
}

void CpuAffinityLayer::RestoreThread(const cpu_set_t& previous) const
{
	pthread_setaffinity_np(pthread_self(), sizeof(previous), &previous);
}

const CpuidSource& HostCpuidSource()
{
	static const CpuidSource source;
	return source;
}

const CpuAffinityLayer& HostAffinityLayer()
{
	static const CpuAffinityLayer layer;
	return layer;
}

// ---- identification ----

namespace
{
	struct BitRange
	{
		int from, count, to; // source bit, number of bits, feature bit
	};

	// Leaf 1 EDX bits packed into the feature word.
	const BitRange EdxRanges[] = {{0, 7, 0}, {8, 2, 7}, {11, 9, 9}, {21, 10, 18}};
	// Leaf 1 ECX bits: SSE3, SSSE3, SSE4.1, SSE4.2.
	const BitRange EcxRanges[] = {{0, 1, 28}, {9, 1, 29}, {19, 2, 30}};

	// Moves each bit range of the source to its place in the feature word and drops bits outside
	// the ranges. With EdxRanges, EDX bit 25 falls in {21, 10, 18} and lands on 25 - 21 + 18 = 22.
	// The EDX ranges fill bits 0 to 27 and the ECX ranges 28 to 31, so the two results can be ORed
	// without overlap.
	uint32_t Pack(uint32_t source, const BitRange* ranges, size_t n)
	{
		uint32_t bits = 0;
		for (size_t i = 0; i < n; ++i)
		{
			// Shifting a 32-bit value by 32 is undefined, so a full-width range gets its mask
			// separately.
			const uint32_t mask = (ranges[i].count == 32 ? ~0u : ((1u << ranges[i].count) - 1));
			bits |= ((source >> ranges[i].from) & mask) << ranges[i].to;
		}
		return bits;
	}

	bool Bit(uint32_t word, int n)
	{
		return (word >> n) & 1;
	}
} // namespace

void HostCpuCapabilities::Identify(const CpuidSource& source)
{
	if (Identified)
		return;
	Identified = true;
	std::memset(VendorName, 0, sizeof(VendorName));

	uint32_t regs[4];
	source.Cpuid(0, regs);
	const uint32_t maxLeaf = regs[0];
	// Leaf 0 returns the vendor text in the order EBX, EDX, ECX, hence registers 1, 3, 2.
	std::memcpy(VendorName + 0, &regs[1], 4);
	std::memcpy(VendorName + 4, &regs[3], 4);
	std::memcpy(VendorName + 8, &regs[2], 4);
	static const char* const vendors[] = {"GenuineIntel", "AuthenticAMD"};
	// 2 stands for a vendor that matches neither entry.
	VendorIndex = 2;
	for (int i = 0; i < 2; ++i)
		if (std::memcmp(VendorName, vendors[i], 12) == 0)
		{
			VendorIndex = i;
			break;
		}

	if (maxLeaf != 0)
	{
		source.Cpuid(1, regs);
		// Only the base fields are kept; the extended family and model bits are ignored. A
		// signature of 0x000906EA gives stepping 10, model 14, family 6 and type 0.
		Stepping = regs[0] & 0xF;
		Model = (regs[0] >> 4) & 0xF;
		Family = (regs[0] >> 8) & 0xF;
		Type = (regs[0] >> 12) & 0x3;
		FeatureEcx = regs[2];
		FeatureEdx = regs[3];
	}

	source.Cpuid(0x80000000u, regs);
	// Leaf 0x80000000 returns the highest extended leaf, so 0x80000001 is read only where it
	// exists.
	if (regs[0] > 0x80000000u)
	{
		source.Cpuid(0x80000001u, regs);
		ExtendedEcx = regs[2];
		ExtendedEdx = regs[3];
	}

	std::memset(BrandName, 0, sizeof(BrandName));
	for (uint32_t i = 0; i < 3; ++i)
	{
		source.Cpuid(0x80000002u + i, regs);
		std::memcpy(BrandName + 16 * i, regs, 16);
	}

	Features = Pack(FeatureEdx, EdxRanges, 4) | Pack(FeatureEcx, EcxRanges, 3);

	ExtendedFeatures = 0;
	// Bit 27 says the system has enabled XGETBV, which would fault otherwise, so it must be tested
	// first. Bits 1 and 2 of XCR0 show that the system saves SSE and AVX registers; without both,
	// AVX and FMA are not reported.
	if (Bit(FeatureEcx, 27) && (source.Xgetbv(0) & 6) == 6)
	{
		if (Bit(FeatureEcx, 28))
			ExtendedFeatures |= CpuExtFeature_AVX;
		if (Bit(FeatureEcx, 12))
			ExtendedFeatures |= CpuExtFeature_FMA;
	}
	if (Bit(ExtendedEdx, 22))
		ExtendedFeatures |= CpuExtFeature_AmdMmx;
	if (Bit(ExtendedEdx, 29))
		ExtendedFeatures |= CpuExtFeature_LongMode;
	if (Bit(ExtendedEdx, 30))
		ExtendedFeatures |= CpuExtFeature_3DNowExt;
	if (Bit(ExtendedEdx, 31))
		ExtendedFeatures |= CpuExtFeature_3DNow;
	if (Bit(ExtendedEcx, 6))
		ExtendedFeatures |= CpuExtFeature_SSE4a;
}

// Must run after Identify, which sets VendorIndex and would overwrite the cleared bit when it
// assigns Features.
void HostCpuCapabilities::ApplyAmdAdjustment(const CpuidSource& source)
{
	if (VendorIndex != 1)
		return;
	uint32_t regs[4];
	source.Cpuid(0x80000000u, regs);
	if (regs[0] >= 0x80000008u)
		Features &= ~static_cast<uint32_t>(CpuFeature_HTT);
}

void HostCpuCapabilities::CountLogicalCpus(const CpuAffinityLayer& layer)
{
	// The fallback when the masks can't be read. Otherwise the system mask is counted, not the
	// process mask, so a restricted affinity doesn't lower the result.
	LogicalCores = 1;
	cpu_set_t process, system;
	if (layer.GetMasks(process, system))
		LogicalCores = static_cast<uint32_t>(CPU_COUNT(&system));
}

const char* HostCpuCapabilities::GetTypeName() const
{
	switch (Type)
	{
		case 0: return "Standard OEM";
		case 1: return "Overdrive";
		case 2: return "Dual";
		case 3: return "Reserved";
		default: return "Unknown";
	}
}

// ---- MXCSR mask ----

namespace
{
	// The FXSAVE image; MXCSR_MASK is the word at byte 28.
	struct alignas(16) FxsaveArea
	{
		// FXSAVE writes 512 bytes and faults on an address that is not 16-byte aligned.
		uint8_t bytes[512];
	};

	FxsaveArea fxsaveArea;

	// Runs FXSAVE into fxsaveArea through a routine emitted into a page of its
	// own; false when no such page can be had.
	bool RunFxsaveProbe()
	{
		const size_t pageSize = 4096;
		// Mapped on the first call and kept for later ones; a failed mapping is remembered too.
		static void* page = mmap(nullptr, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (page == MAP_FAILED)
			return false;
		// An earlier run leaves the page executable and read-only, so it must become writable
		// again before code is emitted.
		if (mprotect(page, pageSize, PROT_READ | PROT_WRITE) != 0)
			return false;

		// The emitter writes through this shared pointer; it is put back afterwards so that other
		// emission continues where it stopped.
		uint8_t* const saved = xWritePtr;
		xWritePtr = static_cast<uint8_t*>(page);
		xWrite8(0x0F); // FXSAVE [area]
		xWrite8(0xAE);
		xWrite8(0x05);
		xWrite32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&fxsaveArea)));
		xWrite8(0xC3); // RET
		xWritePtr = saved;

		if (mprotect(page, pageSize, PROT_READ | PROT_EXEC) != 0)
			return false;
		// Cleared first, so that no mask from an earlier run can be mistaken for a new result.
		std::memset(&fxsaveArea, 0, sizeof(fxsaveArea));
		reinterpret_cast<void (*)()>(page)();
		return true;
	}
} // namespace

uint32_t HostCpuCapabilities::DetectMxcsrMask()
{
	if (!Has(CpuFeature_SSE))
		return HostMxcsrMask;

	// The default for when the probe can't run or reports nothing; SSE2 adds bit 6 to the mask.
	uint32_t mask = Has(CpuFeature_SSE2) ? 0xFFFF : 0xFFBF;

	if (Has(CpuFeature_FXSR) && CanTestInstructionSets() && RunFxsaveProbe())
	{
		uint32_t fromHost;
		std::memcpy(&fromHost, fxsaveArea.bytes + 28, sizeof(fromHost));
		// Zero means the processor reports no mask, so the default stays.
		if (fromHost != 0)
			mask = fromHost;
	}

	HostMxcsrMask = mask;
	return mask;
}

void DetectHostCpu()
{
	static bool detected = false;
	if (detected)
		return;
	detected = true;
	// Identify comes first: the AMD step needs its vendor index, and the MXCSR step tests its
	// feature bits.
	HostCpuCaps.Identify();
	HostCpuCaps.ApplyAmdAdjustment();
	HostCpuCaps.CountLogicalCpus();
	HostCpuCaps.DetectMxcsrMask();
}

bool CanTestInstructionSets()
{
	// There is no structured exception guard on this host: the probe is a
	// plain thread-local store, and only a C++ exception could fail it.
	static thread_local volatile int probe;
	try
	{
		probe = 1;
		return probe == 1;
	}
	catch (...)
	{
		return false;
	}
}

// ---- clock ----

namespace
{
	const uint64_t CounterFrequency = 1000000000ull; // CLOCK_MONOTONIC in nanoseconds

	uint64_t ReadCounter()
	{
		timespec ts;
		clock_gettime(CLOCK_MONOTONIC, &ts);
		return static_cast<uint64_t>(ts.tv_sec) * CounterFrequency + static_cast<uint64_t>(ts.tv_nsec);
	}
} // namespace

// Picks a span of about 1 ms or 2 ms and the divisor that turns its cycles into MHz. At 1000000000
// the remainder is 0, giving 1000000 ticks and 1000, so 3200000 cycles mean 3200 MHz. At 3579545
// the remainder is 545, giving 7159 ticks and 2000; the longer span loses less to truncation.
void MhzMeasurementSpan(uint64_t counterFrequency, uint64_t& ticks, uint32_t& divisor)
{
	if (counterFrequency % 1000 < 400)
	{
		ticks = counterFrequency / 1000;
		divisor = 1000;
	}
	else
	{
		ticks = counterFrequency / 500;
		divisor = 2000;
	}
}

uint64_t MeasureCpuCycles(uint64_t ticks)
{
	// Keeps both time-stamp readings on one core for the whole measurement.
	ScopedCoreAffinity pin;

	uint64_t start, startCycles, check;
	// Repeats until the clock has visibly advanced around the cycle reading, so the span starts
	// close to a clock step.
	do
	{
		start = ReadCounter();
		startCycles = __rdtsc();
		check = ReadCounter();
	} while (check == start);

	uint64_t now, nowCycles;
	do
	{
		now = ReadCounter();
		nowCycles = __rdtsc();
	} while (now - start < ticks);

	uint64_t cycles = nowCycles - startCycles;
	const uint64_t elapsed = now - start;
	// The loop usually overshoots, so the excess share is taken off. With 1000000 ticks wanted,
	// 1250000 elapsed and 4000000 cycles counted, 800000 are removed and 3200000 remain.
	if (elapsed > ticks)
		cycles -= static_cast<uint64_t>(static_cast<double>(elapsed - ticks) * static_cast<double>(cycles) / static_cast<double>(elapsed));
	return cycles;
}

uint32_t HostCpuCapabilities::CalculateMHz() const
{
	uint64_t ticks;
	uint32_t divisor;
	MhzMeasurementSpan(CounterFrequency, ticks, divisor);
	const uint64_t cycles = Has(CpuFeature_TSC) ? MeasureCpuCycles(ticks) : 0;
	return static_cast<uint32_t>(cycles / divisor);
}

// ---- affinity scope ----

namespace
{
	// Covers CPUs 0 to 31 only, to fit the warning's eight hex digits; CPUs 0 and 2 give 5.
	uint32_t LowWord(const cpu_set_t& set)
	{
		uint32_t word = 0;
		for (int cpu = 0; cpu < 32; ++cpu)
			if (CPU_ISSET(cpu, &set))
				word |= 1u << cpu;
		return word;
	}
} // namespace

ScopedCoreAffinity::ScopedCoreAffinity(const CpuAffinityLayer& layer)
	: m_layer(layer)
{
	CPU_ZERO(&m_previous);
	cpu_set_t process, system;
	if (!m_layer.GetMasks(process, system))
		return;

	// Takes the lowest CPU the thread may already use, since CPU 0 may be outside its mask.
	m_cpu = 0;
	for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
		if (CPU_ISSET(cpu, &process))
		{
			m_cpu = cpu;
			break;
		}

	if (m_layer.PinThread(m_cpu, m_previous))
		m_saved = true;
	else
		Console.Warning("CpuDetect: SetThreadAffinityMask failed...\n\tSystem affinity: 0x%08x, process affinity: 0x%08x, CPU: %d",
			LowWord(system), LowWord(process), m_cpu);

	// Give the scheduler time to move the thread.
	std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

ScopedCoreAffinity::~ScopedCoreAffinity()
{
	// Without a successful pin there is nothing to undo, and m_previous may hold no valid mask.
	if (m_saved)
		m_layer.RestoreThread(m_previous);
}
