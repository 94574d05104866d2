#pragma once

// What the host processor can do, filled once at start-up before any
// recompiler or settings code uses it, read-only afterwards.

#include <cstdint>
#include <sched.h>

// The MXCSR bits the host accepts. FFBF (no denormals-are-zero) until
// detection has run.
extern uint32_t HostMxcsrMask;

// Feature bits, built from cpuid leaf 1.
enum HostCpuFeature : uint32_t
{
	CpuFeature_FPU = 1u << 0,
	CpuFeature_VME = 1u << 1,
	CpuFeature_DE = 1u << 2,
	CpuFeature_PSE = 1u << 3,
	CpuFeature_TSC = 1u << 4,
	CpuFeature_MSR = 1u << 5,
	CpuFeature_PAE = 1u << 6,
	CpuFeature_CX8 = 1u << 7,
	CpuFeature_APIC = 1u << 8,
	CpuFeature_SEP = 1u << 9,
	CpuFeature_MTRR = 1u << 10,
	CpuFeature_PGE = 1u << 11,
	CpuFeature_MCA = 1u << 12,
	CpuFeature_CMOV = 1u << 13,
	CpuFeature_PAT = 1u << 14,
	CpuFeature_PSE36 = 1u << 15,
	CpuFeature_PSN = 1u << 16,
	CpuFeature_CLFSH = 1u << 17,
	CpuFeature_DS = 1u << 18,
	CpuFeature_ACPI = 1u << 19,
	CpuFeature_MMX = 1u << 20,
	CpuFeature_FXSR = 1u << 21,
	CpuFeature_SSE = 1u << 22,
	CpuFeature_SSE2 = 1u << 23,
	CpuFeature_SS = 1u << 24,
	CpuFeature_HTT = 1u << 25,
	CpuFeature_TM = 1u << 26,
	CpuFeature_IA64 = 1u << 27,
	CpuFeature_SSE3 = 1u << 28,
	CpuFeature_SSSE3 = 1u << 29,
	CpuFeature_SSE41 = 1u << 30,
	CpuFeature_SSE42 = 1u << 31,
};

// Extended feature bits.
enum HostCpuExtFeature : uint32_t
{
	CpuExtFeature_AVX = 1u << 0,    // only with OS support for the AVX state
	CpuExtFeature_FMA = 1u << 1,    // likewise
	CpuExtFeature_AmdMmx = 1u << 2, // the AMD MMX extensions
	CpuExtFeature_LongMode = 1u << 3,
	CpuExtFeature_3DNowExt = 1u << 4,
	CpuExtFeature_3DNow = 1u << 5,
	CpuExtFeature_SSE4a = 1u << 6,
};

// Where identification reads cpuid and xgetbv; tests feed recorded values.
class CpuidSource
{
public:
	virtual ~CpuidSource() = default;
	// out: EAX, EBX, ECX, EDX of the leaf.
	virtual void Cpuid(uint32_t leaf, uint32_t out[4]) const;
	virtual uint64_t Xgetbv(uint32_t reg) const;
};

// The affinity calls of the host; tests replace them.
class CpuAffinityLayer
{
public:
	virtual ~CpuAffinityLayer() = default;
	// The process's CPUs and every CPU of the system; false when unreadable.
	virtual bool GetMasks(cpu_set_t& process, cpu_set_t& system) const;
	// Pins the calling thread to one CPU, giving back its previous CPUs.
	virtual bool PinThread(int cpu, cpu_set_t& previous) const;
	virtual void RestoreThread(const cpu_set_t& previous) const;
};

const CpuidSource& HostCpuidSource();
const CpuAffinityLayer& HostAffinityLayer();

class HostCpuCapabilities
{
public:
	bool Identified = false;
	int32_t VendorIndex = 2; // 0 "GenuineIntel", 1 "AuthenticAMD", 2 any other
	uint32_t Family = 0;
	uint32_t Model = 0;
	uint32_t Type = 0;
	uint32_t Stepping = 0;
	uint32_t FeatureEdx = 0; // leaf 1
	uint32_t FeatureEcx = 0;
	uint32_t ExtendedEdx = 0; // leaf 80000001h
	uint32_t ExtendedEcx = 0;
	char VendorName[16] = {};
	char BrandName[50] = {};
	uint32_t Features = 0;         // HostCpuFeature bits
	uint32_t ExtendedFeatures = 0; // HostCpuExtFeature bits
	uint32_t PhysicalCores = 0;    // nothing detects it
	uint32_t LogicalCores = 0;

	// Fills the record from cpuid. Only the first call does anything.
	void Identify(const CpuidSource& source = HostCpuidSource());

	// An AMD processor that reports leaf 80000008h counts its cores there:
	// its HTT bit does not mean hyper-threading.
	void ApplyAmdAdjustment(const CpuidSource& source = HostCpuidSource());

	// The CPUs of the system; 1 when the masks cannot be read.
	void CountLogicalCpus(const CpuAffinityLayer& layer = HostAffinityLayer());

	// Sets HostMxcsrMask and returns it: FFFF with SSE2, else FFBF, replaced
	// by FXSAVE's MXCSR_MASK field when that is not 0. Without SSE the mask
	// is left as it is.
	uint32_t DetectMxcsrMask();

	// The clock in MHz, measured over 1 or 2 ms; 0 without TSC.
	uint32_t CalculateMHz() const;

	const char* GetTypeName() const;

	bool Has(HostCpuFeature feature) const { return (Features & feature) != 0; }
	bool Has(HostCpuExtFeature feature) const { return (ExtendedFeatures & feature) != 0; }
};

extern HostCpuCapabilities HostCpuCaps;

// The host CPU check of the program's start, in its order: HostCpuCaps
// identified, adjusted for AMD and its CPUs counted, then HostMxcsrMask
// detected (without it the settings' control words lose denormals-are-zero).
// Runs once; later calls return at once.
void DetectHostCpu();

// How CalculateMHz measures for a counter of the given frequency: over
// `ticks` counter ticks, the cycles divided by `divisor`.
void MhzMeasurementSpan(uint64_t counterFrequency, uint64_t& ticks, uint32_t& divisor);

// Time-stamp-counter cycles that pass during `ticks` ticks of the
// performance counter (nanoseconds of CLOCK_MONOTONIC here).
uint64_t MeasureCpuCycles(uint64_t ticks);

// Pins the calling thread to the first CPU of the process for its lifetime,
// so that time-stamp counter reads come from one core.
class ScopedCoreAffinity
{
public:
	explicit ScopedCoreAffinity(const CpuAffinityLayer& layer = HostAffinityLayer());
	~ScopedCoreAffinity();

	ScopedCoreAffinity(const ScopedCoreAffinity&) = delete;
	ScopedCoreAffinity& operator=(const ScopedCoreAffinity&) = delete;

	// The CPU the thread was pinned to, -1 when it was not.
	int PinnedCpu() const { return m_saved ? m_cpu : -1; }

private:
	const CpuAffinityLayer& m_layer;
	cpu_set_t m_previous;
	bool m_saved = false; // nothing to restore unless set
	int m_cpu = 0;
};

// Whether an instruction-set probe can run guarded.
bool CanTestInstructionSets();
