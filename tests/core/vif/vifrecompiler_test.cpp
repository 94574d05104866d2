// The unpack recompiler against the plain reference: every format, MODE,
// mask, CL/WL, offset and alignment case run as a compiled program (with
// and without SSE4.1 forms where the host has them) and compared byte for
// byte; the per-vector routines against the element functions; cache hits,
// the cache limit and reset, and the fall-back to the interpreter loop.

#include "vif/newVif.h"
#include "vif/newVif_UnpackSSE.h"

#include "settings/Config.h"
#include "vif/VifUnpack.h"
#include "vu/VUmicro.h"
#include "x86/RecompiledCodeReserve.h"

#include "Utilities/Exceptions.h"
#include "Utilities/PageFaultSource.h"
#include "support/ConsoleCapture.h"
#include "support/VifUnpackReference.h"
#include "x86emitter/CpuDetect.h"
#include "x86emitter/xWriter.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <set>
#include <vector>

namespace
{
	using namespace VifTest;

	// SetUp points both VU units at these arrays, so a test can fill and compare a unit's whole
	// data memory without touching the memory the units had before.
	alignas(16) uint8_t vu0Mem[Vu0MemorySize];
	alignas(16) uint8_t vu1Mem[Vu1MemorySize];

	// Formats 3, 7 and 11 are left out: they have no unpack routine, and the table test below
	// expects null entries for them.
	constexpr unsigned Formats[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15};

	class VifRecompilerTest : public ::testing::Test
	{
	protected:
		// Held from SetUp to TearDown, so the units do not keep pointing at the test arrays once a
		// test ends.
		uint8_t* savedData[2] = {};
		uint32_t savedFeatures = 0;

		// What the one generation of the per-vector routines wrote with developer output off.
		static std::vector<wxString> generationOutput;

		// The per-vector routines and both code reserves are made once and shared by the whole
		// suite. A test that releases a reserve therefore has to reserve it again before it ends.
		// Identify runs first because the generated code depends on the host features.
		static void SetUpTestSuite()
		{
			InstallPageFaultSource();
			HostCpuCaps.Identify();
			{
				KvTest::ConsoleCapture capture(false);
				vifGenerateUnpackSSE();
				generationOutput = capture.texts();
			}
			nVifDynarecReserve(0);
			nVifDynarecReserve(1);
		}

		void SetUp() override
		{
			savedFeatures = HostCpuCaps.Features;
			for (int i = 0; i < 2; ++i)
				savedData[i] = vuUnitRegs(i).dataMemory;
			VU0.dataMemory = vu0Mem;
			VU1.dataMemory = vu1Mem;
			EmuConfig.Cpu.Recompiler.UseZavedER1 = false;
			EmuConfig.Speedhacks.vuThread = false;
			vif0Reset();
			vif1Reset();
		}

		void TearDown() override
		{
			HostCpuCaps.Features = savedFeatures;
			for (int i = 0; i < 2; ++i)
				vuUnitRegs(i).dataMemory = savedData[i];
			EmuConfig.Cpu.Recompiler.UseZavedER1 = false;
			EmuConfig.Speedhacks.vuThread = false;
		}

		// Puts the unit in the state it has once an UNPACK code is decoded, so a test can start at
		// the data. The command is built from its parts: format 12 with the mask bit gives 0x60 |
		// 0x10 | 12 = 0x7C. A write cycle of 0 starts the unpack at the beginning of a CL/WL
		// block.
		static void prepare(const Unpack& u, const uint32_t row[4], const uint32_t column[4], uint32_t blockWords)
		{
			VifState& st = vifStateOf(u.vif);
			VifRegisters& regs = vifRegsOf(u.vif);
			std::memcpy(st.row, row, 16);
			std::memcpy(st.column, column, 16);
			st.command = 0x60 | (u.masked ? 0x10 : 0) | u.format;
			st.unsignedFlag = u.usn;
			st.dataAddress = u.address;
			st.writeCycle = 0;
			st.blockWords = blockWords;
			regs.cycle.cl = (uint8_t)u.cl;
			regs.cycle.wl = (uint8_t)u.wl;
			regs.mode = u.mode;
			regs.num = u.num;
			regs.mask = u.mask;
		}

		// Runs the unpack through nVifUnpackDynarec and through the reference
		// (with the compiled programs' W rule) on the same memory image.
		static void check(const Unpack& u, bool aligned, uint32_t seed)
		{
			uint8_t* mem = u.vif ? vu1Mem : vu0Mem;
			const uint32_t memSize = u.vif ? Vu1MemorySize : Vu0MemorySize;
			std::vector<uint8_t> expected(memSize);
			for (uint8_t& b : expected)
				b = (uint8_t)lcg(seed);
			// Both sides start from the same random image rather than zeros, so a stray write
			// anywhere in the unit's memory shows up in the final comparison.
			std::memcpy(mem, expected.data(), memSize);
			std::vector<uint8_t> src(vifUnpackElementSize[u.format] * u.num);
			for (uint8_t& b : src)
				b = (uint8_t)lcg(seed);
			Reference ref;
			for (int i = 0; i < 4; ++i)
			{
				ref.row[i] = lcg(seed) * 0x101;
				ref.column[i] = lcg(seed) * 0x307;
			}
			// The alignment case travels in blockWords: 1 for aligned, 2 for not. The W rule below
			// depends on the same flag.
			prepare(u, ref.row, ref.column, aligned ? 1 : 2);

			// Compiled only when the whole unpack fits; the loop's result has no W rule.
			const uint32_t n = u.num & 0xFF ? u.num & 0xFF : 256;
			// Bytes from the first to the last quadword written. Filling writes consecutive
			// quadwords; skipping adds CL - WL quadwords after each full group of WL except a
			// group that ends the unpack. With 4/3 and NUM 5 that is 5 + (4 / 3) * 1 = 6
			// quadwords, or 96 bytes.
			const uint32_t extent = (u.cl < u.wl || (u.cl == 0 && u.wl == 0)) ? 16 * n : 16 * (n + ((n - 1) / u.wl) * (u.cl - u.wl));
			// Predicts whether the unpack will run as a compiled program, since only then does the
			// W rule apply. It has to stay in step with the conditions under which
			// nVifUnpackDynarec falls back to the loop.
			const bool compiled = u.address + extent <= memSize && nVif[u.vif].codeReserve && nVif[u.vif].writePtr &&
				!(u.wl == 0 && u.cl != 0);
			// Tells the reference for which elements a compiled program leaves W zero. Format 4
			// does so for every element when aligned and for none otherwise. Format 8 alternates:
			// elements 0, 2, 4 when aligned, elements 1, 3, 5 when not.
			auto zeroW = [&](uint32_t elem) {
				if (!compiled)
					return false;
				if (u.format == 4)
					return aligned;
				return u.format == 8 && int(elem % 2) == 1 - int(aligned);
			};
			// The reference updates ref.row as well as the expected memory, because a MODE can
			// write its result back to ROW; both are compared below.
			referenceUnpack(u, src, ref, expected.data(), memSize, zeroW);
			nVifUnpackDynarec(u.vif, src.data(), (uint32_t)src.size());

			SCOPED_TRACE(::testing::Message() << "vif " << u.vif << " format " << u.format << " usn " << u.usn << " m "
											  << u.masked << " mode " << u.mode << " cl " << u.cl << " wl " << u.wl
											  << " num " << u.num << " addr 0x" << std::hex << u.address << " mask 0x"
											  << u.mask << " aligned " << aligned << " sse4.1 "
											  << HostCpuCaps.Has(CpuFeature_SSE41));
			// A failed ASSERT here only leaves check, so the calling loop goes on to its next
			// case. The trace above tells the failing cases apart.
			ASSERT_EQ(0, std::memcmp(mem, expected.data(), memSize));
			ASSERT_EQ(0, std::memcmp(vifStateOf(u.vif).row, ref.row, 16));
		}

		// The host's SSE4.1 forms and the plain ones, each from an empty cache.
		template <typename F>
		void forEachForm(F run)
		{
			const bool hasSse41 = HostCpuCaps.Has(CpuFeature_SSE41);
			for (bool sse41 : {true, false})
			{
				if (sse41 && !hasSse41)
					continue;
				HostCpuCaps.Features = sse41 ? savedFeatures : savedFeatures & ~uint32_t(CpuFeature_SSE41);
				// Without the resets, programs compiled in the first pass would be found again in
				// the second and the plain forms would never be emitted.
				nVifDynarecReset(0);
				nVifDynarecReset(1);
				run();
			}
			HostCpuCaps.Features = savedFeatures;
		}
	};

	std::vector<wxString> VifRecompilerTest::generationOutput;

	TEST_F(VifRecompilerTest, EveryFormatModeMaskAndAlignmentMatchesTheReference)
	{
		// The first two masks give every write cycle the same selectors, 3 2 1 0 and 0 1 2 3 from
		// X to W. The third differs in each byte, so taking the mask of the wrong cycle changes
		// the result.
		const uint32_t masks[] = {0x1B1B1B1B, 0xE4E4E4E4, 0x4E93C61D};
		forEachForm([&] {
			// The seed starts over in each pass, so both instruction forms get the same data.
			uint32_t seed = 3;
			for (unsigned vif = 0; vif < 2; ++vif)
				for (unsigned format : Formats)
					for (bool usn : {false, true})
						for (unsigned mode = 0; mode < 4; ++mode)
							for (bool masked : {false, true})
								for (uint32_t mask : masks)
									for (bool aligned : {false, true})
									{
										// Without the mask bit the mask value is not under test,
										// so one of the three is enough.
										if (!masked && mask != masks[0])
											continue;
										check({vif, format, usn, masked, mode, 4, 4, 7, 0x120, mask}, aligned, seed++);
									}
		});
	}

	TEST_F(VifRecompilerTest, WriteCyclesAndOffsetsMatchTheReference)
	{
		// Covers equal, skipping (4/1, 4/3, 3/2, 7/5) and filling (1/2, 2/3, 1/4, 0/4, 2/7)
		// cycles, and 0/0.
		const unsigned cycles[][2] = {{1, 1}, {4, 1}, {4, 3}, {3, 2}, {1, 2}, {2, 3}, {1, 4}, {0, 4}, {0, 0}, {7, 5}, {2, 7}};
		const unsigned nums[] = {1, 5, 13, 256};
		forEachForm([&] {
			uint32_t seed = 99;
			for (unsigned vif = 0; vif < 2; ++vif)
				for (unsigned format : Formats)
					for (const auto& cw : cycles)
						for (unsigned num : nums)
						{
							// With NUM 256 some cases run past the end and take the loop. On VIF0
							// that is every cycle pair, as 0x100 + 4096 exceeds its 4 KB; on VIF1
							// it is only 4/1, which spans 1021 quadwords.
							const uint32_t address = vif ? 0x400 : 0x100;
							// The seed's low bits choose USN, masked, MODE and alignment. As there
							// are four NUMs, each NUM keeps one pair of USN and masked: 1 runs
							// with both, 5 with neither, 13 with USN only and 256 with masked
							// only. Changing the number of NUMs changes this pairing.
							check({vif, format, (seed & 1) != 0, (seed & 2) != 0, (seed >> 2) & 3, cw[0], cw[1], num,
									  address, 0x9C6D2E47 * seed},
								(seed & 8) != 0, seed);
							++seed;
						}
		});
	}

	TEST_F(VifRecompilerTest, UnpacksPastTheEndOfMemoryFallBackToTheLoop)
	{
		uint32_t seed = 7;
		// The last quadword: compiled. One more: the loop, which wraps to 0.
		check({1, 12, false, false, 0, 1, 1, 1, 0x3FF0, 0}, false, seed++);
		// A bucket number holds NUM in its low byte and the format above it, here 0xC01.
		EXPECT_EQ(1, nVif[1].buckets->Count(1 + 256 * 12));
		check({1, 12, false, false, 0, 1, 1, 2, 0x3FF0, 0}, false, seed++);
		// Skipping: 4/1 NUM 3 spans 144 bytes.
		check({1, 0, false, false, 0, 4, 1, 3, 0x3F70, 0}, false, seed++);
		// The case before ends exactly at 0x3F70 + 0x90 = 0x4000 and still fits; this one starts a
		// quadword later, so its last vector wraps to address 0.
		check({1, 0, false, false, 0, 4, 1, 3, 0x3F80, 0}, false, seed++);
		check({0, 6, true, true, 2, 1, 3, 200, 0xE00, 0x12345678}, false, seed++);
	}

	TEST_F(VifRecompilerTest, CacheHitsShareBucketsAndTheLimitResets)
	{
		nVifDynarecReset(0);
		HashBucket& buckets = *nVif[0].buckets;
		const uint32_t bucket = 4 + 256 * 12; // NUM 4, V4-32
		check({0, 12, false, false, 0, 1, 1, 4, 0, 0}, false, 1);
		uint8_t* const after = nVif[0].writePtr;
		// Only the address and the data differ from the first case. Neither is part of the key, so
		// the bucket count and the write pointer must stay where they were.
		check({0, 12, false, false, 0, 1, 1, 4, 0x40, 0}, false, 2);
		EXPECT_EQ(1, buckets.Count(bucket)) << "the same key runs again";
		EXPECT_EQ(after, nVif[0].writePtr);
		check({0, 12, false, false, 1, 1, 1, 4, 0, 0}, false, 3);
		check({0, 12, false, false, 0, 2, 1, 4, 0, 0}, false, 4);
		check({0, 12, false, false, 0, 1, 1, 4, 0, 0}, true, 5);
		EXPECT_EQ(4, buckets.Count(bucket)) << "MODE, CL and the aligned bit are part of the key";

		// A filling unpack keys on MASK as well.
		check({0, 12, false, false, 0, 1, 2, 4, 0, 0x11}, false, 6);
		// The mask bit is off in both cases, yet each mask adds a program and takes the bucket
		// from 4 to 6.
		check({0, 12, false, false, 0, 1, 2, 4, 0, 0x22}, false, 7);
		EXPECT_EQ(6, buckets.Count(bucket));

		// A fifth program in the bucket is reported.
		{
			KvTest::ConsoleCapture capture(true);
			check({0, 12, false, false, 2, 1, 1, 4, 0, 0}, false, 8);
			// The message gives the programs held before the new one is added, hence 6 and not 7.
			EXPECT_TRUE(capture.saw(L"recVifUnpk: Bucket 0x0c04 has 6 micro-programs"));
		}

		// Past the limit the cache starts over, and the key is compiled again at its start.
		uint8_t* const start = static_cast<uint8_t*>(nVif[0].codeReserve->GetPtr());
		// Moves the write pointer close to the end of the reserve, so the next compile meets the
		// limit without thousands of programs being built first.
		nVif[0].writePtr = start + nVif[0].codeReserve->GetReserveSizeInBytes() - 0x40000;
		{
			KvTest::ConsoleCapture capture(true);
			// NUM 5 belongs to the next bucket, so the counts below separate what the reset
			// dropped from what was compiled after it.
			check({0, 12, false, false, 0, 1, 1, 5, 0, 0}, false, 9);
			EXPECT_TRUE(capture.saw(L"nVif Recompiler Cache Reset!"));
		}
		EXPECT_EQ(0, buckets.Count(bucket));
		EXPECT_EQ(1, buckets.Count(bucket + 1));
		EXPECT_LT(nVif[0].writePtr, start + 0x10000);
		check({0, 12, false, false, 0, 1, 1, 4, 0, 0}, false, 10);
		EXPECT_EQ(1, buckets.Count(bucket)) << "compiled again after the reset";
	}

	TEST_F(VifRecompilerTest, AUnitWithoutACodeReserveUsesTheInterpreterLoop)
	{
		nVifDynarecRelease(1);
		EXPECT_EQ(nullptr, nVif[1].buckets);
		check({1, 5, true, true, 2, 3, 2, 9, 0x200, 0x4E93C61D}, false, 11);
		// Format 8 shows the difference between the two paths: with no code reserve, check expects
		// no zeroed W, while the same unpack after the new reservation follows the W rule.
		check({1, 8, false, false, 0, 1, 1, 3, 0x200, 0}, false, 12);
		nVifDynarecReserve(1);
		vif1Reset();
		check({1, 8, false, false, 0, 1, 1, 3, 0x200, 0}, false, 13);
		EXPECT_EQ(1, nVif[1].buckets->Count(3 + 256 * 8));
	}

	TEST_F(VifRecompilerTest, AFailedReservationIsReportedAndTheUnitFallsBack)
	{
		nVifDynarecRelease(0);
		nVif[0].cacheSizeMB = 3800; // more than a 32-bit process can map
		EXPECT_THROW(nVifDynarecReserve(0), Exception::OutOfMemory);
		vif0Reset();
		check({0, 8, false, false, 2, 1, 1, 6, 0x100, 0}, false, 16);
		// An empty bucket proves that the unpack above went through the loop.
		EXPECT_EQ(0, nVif[0].buckets->Count(6 + 256 * 8));
		// The failed attempt is released before the size changes, so the next reservation starts
		// from a clean unit and later tests find a working VIF0 cache.
		nVifDynarecRelease(0);
		nVif[0].cacheSizeMB = 8;
		nVifDynarecReserve(0);
		vif0Reset();
		check({0, 8, false, false, 2, 1, 1, 6, 0x100, 0}, false, 17);
		EXPECT_EQ(1, nVif[0].buckets->Count(6 + 256 * 8));
	}

	TEST_F(VifRecompilerTest, SwitchingTheVuThreadModeResetsTheVif1Cache)
	{
		check({1, 12, false, false, 0, 1, 1, 2, 0, 0}, false, 14);
		EXPECT_EQ(1, nVif[1].buckets->Count(2 + 256 * 12));
		EmuConfig.Cpu.Recompiler.UseZavedER1 = true;
		EmuConfig.Speedhacks.vuThread = true;
		// The switch takes effect at the next unpack. This one uses another format, so the old
		// program's bucket shows the reset and its own shows the new compile.
		check({1, 5, false, false, 0, 1, 1, 2, 0, 0}, false, 15);
		EXPECT_EQ(0, nVif[1].buckets->Count(2 + 256 * 12));
		EXPECT_EQ(1, nVif[1].buckets->Count(2 + 256 * 5));
	}

	TEST_F(VifRecompilerTest, PerVectorRoutinesMatchTheElementFunctions)
	{
		std::set<VifUnpackSseFn> all;
		for (unsigned vif = 0; vif < 2; ++vif)
		{
			int count = 0;
			for (unsigned i = 0; i < 256; ++i)
			{
				// The low two bits of the index pick the write-cycle row and the next four the
				// format. That leaves 16 entries for each of the 13 formats, 208 per VIF.
				const unsigned format = (i >> 2) & 15;
				if (format == 3 || format == 7 || format == 11)
					EXPECT_EQ(nullptr, vifUnpackSseTable[vif][i]) << i;
				else if (vifUnpackSseTable[vif][i])
				{
					++count;
					all.insert(vifUnpackSseTable[vif][i]);
				}
			}
			EXPECT_EQ(208, count);
		}
		EXPECT_EQ(416u, all.size()) << "each VIF has routines of its own";
		EXPECT_TRUE(generationOutput.empty()) << "the generation statistics are developer messages";

		// The MODE-0 loops (which take the routines) against the reference.
		uint32_t seed = 21;
		for (unsigned vif = 0; vif < 2; ++vif)
			for (unsigned format : Formats)
				for (bool usn : {false, true})
					for (bool masked : {false, true})
					{
						// Filling with 2/5 and NUM 11 runs two full groups of five and then one
						// more vector, so the loop is also checked when it stops inside a group.
						const Unpack u{vif, format, usn, masked, 0, 2, 5, 11, 0x80, 0x4E93C61D};
						uint8_t* mem = vif ? vu1Mem : vu0Mem;
						const uint32_t memSize = vif ? Vu1MemorySize : Vu0MemorySize;
						std::vector<uint8_t> expected(memSize);
						for (uint8_t& b : expected)
							b = (uint8_t)lcg(seed);
						std::memcpy(mem, expected.data(), memSize);
						std::vector<uint8_t> src(vifUnpackElementSize[format] * 11 + 16);
						for (uint8_t& b : src)
							b = (uint8_t)lcg(seed);
						Reference ref = {{1, 2, 3, 4}, {5, 6, 7, 8}};
						prepare(u, ref.row, ref.column, 0);
						referenceUnpack(u, src, ref, expected.data(), memSize);
						// The loop is chosen from the registers, so prepare has to come first. It
						// is called directly, without the recompiler, and the reference above
						// therefore gets no W rule.
						vifUnpackLoopFor(vif, vifRegsOf(vif))(src.data(), (uint32_t)src.size());
						ASSERT_EQ(0, std::memcmp(mem, expected.data(), memSize)) << vif << " " << format << " " << usn << masked;
					}
	}

	TEST_F(VifRecompilerTest, PerVectorCodeInBothFormsMatchesTheElementFunctions)
	{
		// The generator's routines, emitted here with and without SSE4.1 forms.
		void* code = mmap(nullptr, 0x10000, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		ASSERT_NE(MAP_FAILED, code);
		uint32_t seed = 55;
		const bool hasSse41 = HostCpuCaps.Has(CpuFeature_SSE41);
		for (bool sse41 : {true, false})
		{
			if (sse41 && !hasSse41)
				continue;
			HostCpuCaps.Features = sse41 ? savedFeatures : savedFeatures & ~uint32_t(CpuFeature_SSE41);
			for (unsigned vif = 0; vif < 2; ++vif)
				for (bool usn : {false, true})
					for (bool masked : {false, true})
						for (int row = 0; row < 4; ++row)
							for (unsigned format : Formats)
							{
								// Each routine is emitted over the previous one at the start of
								// the page, so it has to be run before the next is generated.
								xWritePtr = static_cast<uint8_t*>(code);
								VifUnpackSSE_PerVector generator(vif, usn, masked, row);
								generator.xUnpack(int(format));
								generator.xWriteDest();
								// The generator emits only the body; this is the x86 ret that
								// makes it callable.
								xWrite8(0xC3);

								VifState& st = vifStateOf(vif);
								VifRegisters& regs = vifRegsOf(vif);
								for (int i = 0; i < 4; ++i)
								{
									st.row[i] = lcg(seed);
									st.column[i] = lcg(seed);
								}
								regs.mask = lcg(seed) * 0x10001u;
								regs.mode = 0;
								// Write cycles past 3 use the last row, so row 3 is tested with
								// cycle 5.
								st.writeCycle = uint32_t(row) + (row == 3 ? 2 : 0);
								st.unsignedFlag = usn;
								// Derives the masks from MASK, ROW and COL, so it has to follow
								// their assignment above.
								vifUnpackSetupMasks(vif, st, regs);
								alignas(16) uint8_t src[32];
								for (uint8_t& b : src)
									b = (uint8_t)lcg(seed);
								alignas(16) uint32_t viaCode[4], viaFunction[4];
								// Both destinations start out equal, so fields the mask protects
								// from writing compare equal only if neither side touches them.
								for (int i = 0; i < 4; ++i)
									viaCode[i] = viaFunction[i] = lcg(seed);
								reinterpret_cast<VifUnpackSseFn>(code)(viaCode, src);
								vifUnpackElementTable[vifUnpackElementIndex(vif, 0, usn, (masked ? 16 : 0) | format)](viaFunction, src);
								ASSERT_EQ(0, std::memcmp(viaCode, viaFunction, 16))
									<< "vif " << vif << " usn " << usn << " m " << masked << " row " << row << " format "
									<< format << " sse4.1 " << sse41;
							}
		}
		HostCpuCaps.Features = savedFeatures;
		munmap(code, 0x10000);
	}
} // namespace
