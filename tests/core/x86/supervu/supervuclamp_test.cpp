// SuperVU's lane clamps and merges, run: every mask of the three clamp
// tables with SSE4.1 and without, on lanes holding NaNs, infinities,
// denormals and zeros of both signs (denormals-are-zero off, where both
// paths must agree bit for bit, and the one case where they differ with it
// on); the merge table and svuMergeLanes' forms; the lane moves; the
// setting-driven clamps.

#include "x86/supervu/SuperVuClamp.h"

#include "x86/FloatClampBounds.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "support/EmittedCode.h"
#include "support/X86Disassembly.h"

#include "x86emitter/CpuDetect.h"
#include "x86emitter/SimdForms.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

namespace
{
	// Emits SuperVU's lane helpers into a code buffer, runs them on known XMM contents and
	// compares the stored lanes as raw bits with values worked out in plain C++; one test compares
	// the emitted bytes instead. RunOn carries the data: input lanes into XMM2, the helper's code,
	// then XMM2 back to memory. CPU features and clamp settings are global state, so a test sets
	// them before it emits, and the fixture puts them back afterwards. Lane masks run from x = 8
	// down to w = 1.
	constexpr uint32_t PosMax = 0x7F7FFFFF, NegMax = 0xFF7FFFFF;

	// Lanes x..w of the inputs every table is run on.
	const uint32_t Inputs[][4] = {
		{0xFF800000, 0xFFC00000, 0x3F800000, 0x7FC00000}, // -inf, -NaN, 1, +NaN
		{0x7F800000, 0x00000001, 0x80000000, 0xBF800000}, // +inf, denormal, -0, -1
		{0x7FFFFFFF, 0xFFFFFFFF, 0x807FFFFF, 0x7F7FFFFF}, // +NaN, -NaN, -denormal, +max
		{0xFF7FFFFF, 0x00000000, 0xFF800001, 0x7F800001}, // -max, +0, -NaN, +NaN
	};

	enum Kind
	{
		KeepSign,
		NoTemp,
		Temp,
	};

	// Model of one clamped lane, kept in integer arithmetic so that no host float operation can
	// alter a NaN or a denormal on the way. NoTemp and Temp give the same result; only KeepSign
	// treats a negative NaN differently.
	uint32_t Clamped(uint32_t v, Kind kind)
	{
		// An exponent of all ones with a nonzero fraction is a NaN; a zero fraction makes it an
		// infinity.
		const bool nan = (v & 0x7F800000) == 0x7F800000 && (v & 0x007FFFFF);
		const bool inf = (v & 0x7FFFFFFF) == 0x7F800000;
		if (inf)
			return (v & 0x80000000) ? NegMax : PosMax;
		// The && binds before the ?:, so a negative NaN becomes NegMax only for KeepSign:
		// 0xFFC00000 gives 0xFF7FFFFF there and 0x7F7FFFFF for the other two kinds. Infinities
		// above keep their sign for every kind.
		if (nan)
			return kind == KeepSign && (v & 0x80000000) ? NegMax : PosMax;
		return v;
	}

	class SuperVuClampTest : public KvTest::EmittedCodeTest
	{
	protected:
		uint32_t savedFeatures = 0;
		RecompilerSettings savedRecompiler;
		unsigned savedMxcsr = 0;

		void SetUp() override
		{
			KvTest::EmittedCodeTest::SetUp();
			// The expected values keep denormals: the host's default MXCSR,
			// whatever a VU program run before left in it.
			savedMxcsr = _mm_getcsr();
			// 0x1F80 masks the SSE exceptions, rounds to nearest and leaves flush-to-zero and
			// denormals-are-zero off. The old value has to be read first, or TearDown could not
			// restore it.
			_mm_setcsr(0x1F80);
			HostCpuCaps.Identify();
			// Saved after Identify, so this holds what the host really supports; Sse41 and
			// HostHasSse41 both work from this copy.
			savedFeatures = HostCpuCaps.Features;
			savedRecompiler = EmuConfig.Cpu.Recompiler;
		}

		void TearDown() override
		{
			HostCpuCaps.Features = savedFeatures;
			EmuConfig.Cpu.Recompiler = savedRecompiler;
			_mm_setcsr(savedMxcsr);
		}

		// Looks at the saved features, so the answer stays right after Sse41(false) has cleared
		// the live bit.
		bool HostHasSse41() const { return (savedFeatures & CpuFeature_SSE41) != 0; }

		// Hides or restores the SSE4.1 bit for code emitted from here on. Passing true only brings
		// back the host's own features, so on a host without SSE4.1 the tests must skip that round
		// themselves.
		void Sse41(bool on)
		{
			HostCpuCaps.Features = on ? savedFeatures : savedFeatures & ~CpuFeature_SSE41;
		}

		// Runs `emit` on XMM2 (scratch XMM5) loaded with `in`; EAX may change.
		template <typename Emit>
		void RunOn(const uint32_t* in, uint32_t* out, Emit emit, std::vector<uint8_t>* body = nullptr)
		{
			// The emitted load and store both name this buffer by address, and static storage
			// keeps that address fixed. It is input and output at once: Run reads it, then
			// overwrites it.
			alignas(16) static uint32_t lanes[4];
			std::memcpy(lanes, in, 16);
			xMOVUPS.RegInd(XMM2, xMem::FromPointer(lanes));
			uint8_t* const start = xWritePtr;
			emit();
			// Copied before the closing store is emitted, so the body holds the bytes of emit
			// alone, without RunOn's own load and store.
			if (body)
				body->assign(start, xWritePtr);
			xMOVUPS.IndReg(xMem::FromPointer(lanes), XMM2);
			Run();
			std::memcpy(out, lanes, 16);
		}
	};
} // namespace

TEST_F(SuperVuClampTest, EveryMaskOfEveryClampTableOnBothPaths)
{
	struct Table
	{
		const char* name;
		const std::array<SvuLaneSequence, 16>* table;
		Kind kind;
	};
	const Table tables[] = {{"keep sign", &svuClampKeepSignTable, KeepSign}, {"no temporary", &svuClampNoTempTable, NoTemp},
		{"temporary", &svuClampTempTable, Temp}};
	for (const Table& t : tables)
		for (bool sse41 : {true, false})
		{
			if (sse41 && !HostHasSse41())
				continue;
			Sse41(sse41);
			for (unsigned mask = 0; mask < 16; ++mask)
				for (const auto& in : Inputs)
				{
					SCOPED_TRACE(std::string(t.name) + (sse41 ? ", SSE4.1" : ", plain") + ", mask " + std::to_string(mask));
					uint32_t out[4];
					std::vector<uint8_t> body;
					RunOn(
						in, out, [&] { (*t.table)[mask](2, 5); }, &body);
					// XMM2 is the clamped register and XMM5 the scratch one, matching what RunOn
					// loads and stores.
					for (unsigned lane = 0; lane < 4; ++lane)
					{
						// Lane 0 is x and tests bit 8, lane 3 is w and tests bit 1; mask 5
						// therefore selects y and w. Lanes outside the mask must come back bit for
						// bit, NaNs included.
						const bool selected = (mask & (8u >> lane)) != 0;
						EXPECT_EQ(out[lane], selected ? Clamped(in[lane], t.kind) : in[lane])
							<< "lane " << lane << " of " << std::hex << in[lane] << "\n"
							<< KvTest::DisassembleX86(body);
					}
					// The lane checks would also pass for code that does nothing useful, so mask 0
					// is held to emitting no bytes.
					if (mask == 0)
						EXPECT_TRUE(body.empty());
				}
		}
}

TEST_F(SuperVuClampTest, WithDenormalsAreZeroTheMinMaxFormsFlushAndTheIntegerFormsKeep)
{
	if (!HostHasSse41())
		GTEST_SKIP() << "no SSE4.1";
	const uint32_t in[4] = {0x00000001, 0x807FFFFF, 0, 0};
	const unsigned saved = _mm_getcsr();
	// Must be set while the emitted code runs, since the flag acts at execution; RunOn emits and
	// runs within this window.
	_mm_setcsr(saved | 0x0040); // DAZ
	uint32_t minMax[4], integer[4];
	Sse41(false);
	// Mask 12 selects x and y, the two denormals. The min/max instructions read them as zeros of
	// the same sign, so 0x807FFFFF comes out as 0x80000000, while the integer compare form below
	// sees plain bits and keeps them.
	RunOn(in, minMax, [] { svuClampTempTable[12](2, 5); });
	Sse41(true);
	RunOn(in, integer, [] { svuClampKeepSignTable[12](2, 5); });
	_mm_setcsr(saved);
	EXPECT_EQ(minMax[0], 0u);
	EXPECT_EQ(minMax[1], 0x80000000u);
	EXPECT_EQ(integer[0], 1u);
	EXPECT_EQ(integer[1], 0x807FFFFFu);
}

TEST_F(SuperVuClampTest, MergesCopyTheSelectedLanes)
{
	const uint32_t dest[4] = {1, 2, 3, 4};
	// Static because the emitted load of XMM5 refers to it by address.
	alignas(16) static const uint32_t src[4] = {10, 20, 30, 40};
	for (bool sse41 : {true, false})
	{
		if (sse41 && !HostHasSse41())
			continue;
		Sse41(sse41);
		for (unsigned mask = 0; mask < 16; ++mask)
		{
			SCOPED_TRACE(mask);
			uint32_t table[4], lanes[4];
			// RunOn loads XMM2 only, so the source register is filled inside the emitted body.
			// With mask 12 the result is {10, 20, 3, 4}, from the table and from svuMergeLanes
			// alike.
			RunOn(dest, table, [&] {
				xMOVUPS.RegInd(XMM5, xMem::FromPointer(src));
				svuMergeTable[mask](2, 5);
			});
			RunOn(dest, lanes, [&] {
				xMOVUPS.RegInd(XMM5, xMem::FromPointer(src));
				svuMergeLanes(2, 5, mask);
			});
			for (unsigned lane = 0; lane < 4; ++lane)
			{
				const uint32_t expected = (mask & (8u >> lane)) ? src[lane] : dest[lane];
				EXPECT_EQ(table[lane], expected) << "lane " << lane;
				EXPECT_EQ(lanes[lane], expected) << "lane " << lane;
			}
		}
	}
}

// Checks the choice of instruction by its bytes and never runs them, so the register contents do
// not matter.
TEST_F(SuperVuClampTest, MergeLanesPicksItsForm)
{
	struct Case
	{
		const char* name;
		int dest, src;
		unsigned mask;
		bool sse41;
		std::vector<uint8_t> bytes;
	};
	// The final ModRM byte 0xDC is register 3 as destination and 4 as source. BLENDPS numbers
	// lanes from bit 0 = x, the reverse of the VU mask: mask 5 (y, w) turns into bits 1 and 3,
	// which is 0x0A.
	const Case cases[] = {
		{"dest = src", 3, 3, 15, true, {}},
		{"mask 0", 3, 4, 0, true, {}},
		{"y and w: BLENDPS 0x0A", 3, 4, 5, true, {0x66, 0x0F, 0x3A, 0x0C, 0xDC, 0x0A}},
		{"x: MOVSS", 3, 4, 8, true, {0xF3, 0x0F, 0x10, 0xDC}},
		{"xyzw: MOVAPS", 3, 4, 15, true, {0x0F, 0x28, 0xDC}},
		{"xy without SSE4.1: MOVSD", 3, 4, 12, false, {0xF2, 0x0F, 0x10, 0xDC}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		if (c.sse41 && !HostHasSse41())
			continue;
		Sse41(c.sse41);
		uint8_t* const start = xWritePtr;
		svuMergeLanes(c.dest, c.src, c.mask);
		const std::vector<uint8_t> bytes(start, xWritePtr);
		EXPECT_EQ(bytes, c.bytes) << KvTest::DisassembleX86(bytes);
		// Rewinds the buffer so that each case starts at the same place and leaves no code behind.
		xWritePtr = start;
	}
}

TEST_F(SuperVuClampTest, LaneMovesAndBroadcasts)
{
	const uint32_t in[4] = {10, 20, 30, 40};
	for (bool sse41 : {true, false})
	{
		if (sse41 && !HostHasSse41())
			continue;
		Sse41(sse41);
		// Here k is a lane index, 0 for x to 3 for w, and not a mask.
		for (unsigned k = 0; k < 4; ++k)
		{
			SCOPED_TRACE(k);
			uint32_t moved[4], swapped[4], broadcast[4];
			RunOn(in, moved, [&] {
				xMOVAPS.RegReg(XMM5, XMM2);
				svuMoveLaneToX(2, 5, k);
			});
			// Only lane x is checked, as the move is asked for nothing else.
			EXPECT_EQ(moved[0], in[k]);
			RunOn(in, swapped, [&] { svuSwapLaneWithX(2, k); });
			EXPECT_EQ(swapped[0], in[k]);
			EXPECT_EQ(swapped[k], in[0]);
			RunOn(in, broadcast, [&] {
				xMOVAPS.RegReg(XMM5, XMM2);
				svuBroadcastLane(2, 5, k);
			});
			for (uint32_t lane : broadcast)
				EXPECT_EQ(lane, in[k]);
		}
	}
	// The mask of the current instruction names the lane: z here.
	VU1.code = 2u << 21;
	// The loop above ended with SSE4.1 switched off, so the two calls below take the plain path.
	uint32_t out[4];
	RunOn(in, out, [] { svuFlipSingleLane(VU1, 2); });
	EXPECT_EQ(out[0], 30u);
	RunOn(in, out, [] {
		xMOVAPS.RegReg(XMM5, XMM2);
		svuMoveFlaggedLaneToX(VU1, 2, 5);
	});
	EXPECT_EQ(out[0], 30u);
}

TEST_F(SuperVuClampTest, TheSettingDrivenClampsFollowVuOverflowAndVuSignOverflow)
{
	// x is a negative NaN, where the sign setting matters, y and z are infinities of both signs,
	// and mask 12 leaves z and w out.
	const uint32_t in[4] = {0xFFC00000, 0x7F800000, 0xFF800000, 0x3F800000};
	struct Case
	{
		const char* name;
		bool overflow, sign;
		uint32_t x, y; // the clamped lanes x and y
	};
	const Case cases[] = {
		{"off", false, false, 0xFFC00000, 0x7F800000},
		{"vuOverflow", true, false, PosMax, PosMax},
		{"vuOverflow and vuSignOverflow", true, true, NegMax, PosMax},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		EmuConfig.Cpu.Recompiler.vuOverflow = c.overflow;
		EmuConfig.Cpu.Recompiler.vuSignOverflow = c.sign;
		uint32_t out[4];
		RunOn(in, out, [] { svuClampSource(2, 5, 12); });
		EXPECT_EQ(out[0], c.x);
		EXPECT_EQ(out[1], c.y);
		EXPECT_EQ(out[2], 0xFF800000u) << "not selected";
		RunOn(in, out, [] { svuClampNoTemp(2, 12); });
		// A negative NaN goes to PosMax here even with vuSignOverflow on, unlike svuClampSource
		// just above.
		EXPECT_EQ(out[0], c.overflow ? PosMax : in[0]);
		alignas(16) static uint32_t cell;
		for (uint32_t value : {0x7F800000u, 0x7FC00000u, 0xFF800000u, 0xFFC00000u, 0x3F800000u, 0xBF800000u})
		{
			cell = value;
			// Emitted and run afresh for each value; the cell is filled beforehand because the
			// code reads it during Run.
			svuClampMemory(&cell);
			Run();
			// In memory the sign is kept whenever vuOverflow is on, whatever vuSignOverflow says:
			// 0xFFC00000 becomes 0xFF7FFFFF in both of those cases.
			const uint32_t expected = !c.overflow              ? value
				: value == 0x3F800000u || value == 0xBF800000u ? value
				: (value & 0x80000000)                         ? NegMax
															   : PosMax;
			EXPECT_EQ(cell, expected) << std::hex << value;
		}
	}
}
