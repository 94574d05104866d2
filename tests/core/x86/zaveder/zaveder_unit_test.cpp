// The zavedER providers and the unit lifecycle: reservation, reset, release,
// invalidation, cache resizing, the host check, and what Execute does around
// a run.

#include "x86/zaveder/ZavedErProviders.h"
#include "x86/zaveder/ZavedErUnit.h"

#include "hw/Hw.h"
#include "vu/VUmicro.h"

#include "support/ConsoleCapture.h"
#include "support/ZavedErStubBlocks.h"
#include "support/VuTestUnit.h"

#include "Utilities/Exceptions.h"
#include "x86emitter/CpuDetect.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
	constexpr size_t MB = 1u << 20;

	// Both units' running bits sit in this one VU0 register: the tests set 0x1 to run unit 0 and
	// 0x100 to run unit 1. It returns a reference so that a test can assign to it.
	uint32_t& vpuStat() { return VU0.VI[REG_VPU_STAT].UL; }
	uint32_t intcStat() { return eeHwReg32(0x1000F000); }

	class ZavedErUnitTest : public ::testing::Test
	{
	protected:
		// Runs before each test, not each loop pass, so a test that walks both units and needs a
		// clean machine for the second must reset it again. The host features are identified first
		// because Reserve throws when one it needs is absent.
		void SetUp() override
		{
			HostCpuCaps.Identify();
			VuTest::ResetMachine();
		}

		static std::unique_ptr<ZavedErRecompiler> Make(unsigned unit)
		{
			if (unit)
				return std::unique_ptr<ZavedErRecompiler>(new ZavedEr1Recompiler());
			return std::unique_ptr<ZavedErRecompiler>(new ZavedEr0Recompiler());
		}
	};

	// Host features taken away for one scope.
	class WithoutFeature
	{
	public:
		explicit WithoutFeature(uint32_t feature)
			: m_saved(HostCpuCaps.Features)
		{
			// Clears just the given bits, while the destructor puts the whole saved word back, so
			// nested scopes have to end in reverse order.
			HostCpuCaps.Features &= ~feature;
		}
		~WithoutFeature() { HostCpuCaps.Features = m_saved; }

	private:
		uint32_t m_saved;
	};
} // namespace

TEST_F(ZavedErUnitTest, NamesAndIdentity)
{
	// Neither provider is reserved here, so names, unit index and counters must be right from
	// construction alone.
	ZavedEr0Recompiler vu0;
	ZavedEr1Recompiler vu1;
	EXPECT_STREQ(vu0.GetShortName(), "dOV0");
	EXPECT_STREQ(vu1.GetShortName(), "dOV1");
	EXPECT_EQ(vu0.GetLongName(), L"zavedER0 Recompiler");
	EXPECT_EQ(vu1.GetLongName(), L"zavedER1 Recompiler");
	EXPECT_EQ(vu0.isInterpreter, 0u);
	EXPECT_EQ(vu0.unitIndex, 0u);
	EXPECT_EQ(vu1.unitIndex, 1u);
	EXPECT_EQ(vu0.GetQueryValue(), 0);
	EXPECT_EQ(vu0.GetInUseCount(), 0);
	EXPECT_EQ(vu1.lastEeCycle, 0u);
}

TEST_F(ZavedErUnitTest, LifecycleOnBothUnits)
{
	for (unsigned unit = 0; unit < 2; ++unit)
	{
		SCOPED_TRACE(unit);
		auto provider = Make(unit);
		ZavedErState& state = provider->State();

		// Reset and Execute on an unreserved provider do nothing.
		provider->Reset();
		// The unit's own running bit is set, so it is the missing reservation, not an idle unit,
		// that makes Execute return.
		vpuStat() = unit ? 0x100 : 0x1;
		provider->Execute(100);
		EXPECT_EQ(state.cacheBase, nullptr);
		EXPECT_EQ(state.dispatcherBuffer, nullptr);

		provider->Reserve();
		EXPECT_EQ(provider->GetInUseCount(), 1);
		ASSERT_NE(state.cacheBase, nullptr);
		ASSERT_NE(state.dispatcherBuffer, nullptr);
		EXPECT_FALSE(state.dispatcherBuffer->IsSealed()) << "no routines before the first Reset";
		EXPECT_EQ(state.stateComparator, nullptr);
		EXPECT_EQ(state.microMemBytes, unit ? 16384u : 4096u);
		EXPECT_EQ(state.dataMemBytes, state.microMemBytes);
		EXPECT_EQ(state.progWords, state.microMemBytes / 4);
		// The mask wraps a word index and relies on the count being a power of two: 4096 bytes
		// give 1024 words and mask 1023, 16384 bytes give 4096 words and mask 4095.
		EXPECT_EQ(state.progWordMask, state.progWords - 1);
		EXPECT_EQ(provider->GetCacheReserve(), 64u);
		ASSERT_NE(state.regAlloc, nullptr);
		EXPECT_EQ(state.regAlloc->unitIndex, int(unit));

		// A second Reserve changes nothing.
		uint8_t* const base = state.cacheBase;
		provider->Reserve();
		EXPECT_EQ(state.cacheBase, base);

		provider->Reset();
		EXPECT_TRUE(state.dispatcherBuffer->IsSealed());
		ASSERT_NE(state.stateComparator, nullptr);
		EXPECT_EQ(state.needsSearch, 1);
		EXPECT_EQ(state.matchesMemory, -1);
		EXPECT_EQ(state.codeStart, base);
		EXPECT_EQ(state.codeWritePtr, base);
		// The usable range stops 3 MB short of the reserve, so the default 64 MB leaves 61 MB for
		// code.
		EXPECT_EQ(state.codeEnd, base + 61 * MB);
		// There is one list per 8-byte instruction pair, 512 on unit 0 and 2048 on unit 1, and all
		// of them must exist after Reset even while they hold no program.
		for (uint32_t pair = 0; pair < state.progWords / 2; ++pair)
			ASSERT_NE(state.programLists[pair], nullptr) << pair;

		// The routines stay where they are across later resets.
		const auto comparator = state.stateComparator;
		provider->Reset();
		EXPECT_EQ(state.stateComparator, comparator);

		provider->Shutdown();
		EXPECT_EQ(provider->GetInUseCount(), 0);
		EXPECT_EQ(state.cacheBase, nullptr);
		EXPECT_EQ(state.codeReserve, nullptr);
		EXPECT_EQ(state.dispatcherBuffer, nullptr);
		EXPECT_EQ(state.regAlloc, nullptr);
		EXPECT_EQ(state.programLists[0], nullptr);
		// A repeated Shutdown must not take the in-use count below zero.
		provider->Shutdown();
		EXPECT_EQ(provider->GetInUseCount(), 0);

		// Reserved again after a shutdown: the routines are built anew.
		provider->Reserve();
		provider->Reset();
		EXPECT_NE(state.stateComparator, nullptr);
		// The destructor of a reserved provider frees the unit, without a warning.
		KvTest::ConsoleCapture console;
		// This is the unique_ptr's reset, which destroys the provider, not the provider's Reset.
		// The next check still reads state, so State() has to refer to storage that outlives the
		// provider.
		provider.reset();
		EXPECT_EQ(state.codeReserve, nullptr);
		EXPECT_FALSE(console.saw(L"Cleanup miscount"));
	}
}

TEST_F(ZavedErUnitTest, ResetDropsEveryProgramAndQuickEntry)
{
	ZavedEr1Recompiler provider;
	ZavedErState& state = provider.State();
	provider.Reserve();
	provider.Reset();
	// First, inner and last pair of unit 1: 16384 / 8 = 2048 pairs, so the last index is 2047.
	for (uint32_t pair : {0u, 5u, 2047u})
	{
		MicroProgram* program = new MicroProgram();
		program->startPair = int(pair);
		program->rangeList.push_back({0, 64});
		MicroCodeBlockList* list = new MicroCodeBlockList();
		for (int i = 0; i < 3; ++i)
		{
			MicroCodeBlock* block = new MicroCodeBlock();
			// Only the middle block gets a jump table, so dropping the list meets blocks with one
			// and blocks without.
			block->jumpTable = i == 1 ? new MicroJumpTable() : nullptr;
			block->next = list->quickHead;
			list->quickHead = block;
		}
		// The exact list is filled too, so both kinds of block list have something to drop. The
		// test deletes none of these objects; once linked into the unit's lists they are left to
		// Reset.
		list->exactHead = new MicroCodeBlock();
		program->blockLists[pair] = list;
		state.programLists[pair]->push_front(program);
		// The quick entry points at the same list and program, so emptying programLists alone
		// would leave it dangling.
		state.quickTable[pair] = {list, program};
	}
	state.currentProgram = state.programLists[5]->front();
	state.programCount = 3;
	provider.Reset();
	for (uint32_t pair : {0u, 5u, 2047u})
	{
		EXPECT_TRUE(state.programLists[pair]->empty());
		EXPECT_EQ(state.quickTable[pair].program, nullptr);
		EXPECT_EQ(state.quickTable[pair].blockList, nullptr);
	}
	EXPECT_EQ(state.currentProgram, nullptr);
	EXPECT_EQ(state.programCount, 0);
	provider.Shutdown();
}

TEST_F(ZavedErUnitTest, ClearMarksTheUnitOnce)
{
	ZavedEr0Recompiler provider;
	ZavedErState& state = provider.State();
	provider.Clear(0, 16); // unreserved: nothing
	provider.Reserve();
	provider.Reset();

	// These made-up addresses are only compared, never followed, so none may remain in the table
	// when something might use it.
	MicroQuickEntry sentinel = {reinterpret_cast<MicroCodeBlockList*>(0x1000), reinterpret_cast<MicroProgram*>(0x2000)};
	// Reset leaves needsSearch at 1, and Clear does its work only when it finds 0.
	state.needsSearch = 0; // as after a run
	state.quickTable[7] = sentinel;
	state.quickTable[511] = sentinel;
	state.lastPipelineState.qLatency = 3;
	// Neither marked entry lies at the cleared address: as a byte offset 0x100 is pair 32, not 7
	// or 511. Both must go all the same, since Clear empties the whole table whatever the range.
	provider.Clear(0x100, 8);
	EXPECT_EQ(state.needsSearch, 1);
	EXPECT_EQ(state.quickTable[7].program, nullptr);
	EXPECT_EQ(state.quickTable[511].blockList, nullptr);
	EXPECT_EQ(state.lastPipelineState.qLatency, 0);

	// The second Clear before any run leaves the table alone.
	state.quickTable[7] = sentinel;
	state.lastPipelineState.qLatency = 3;
	provider.Clear(0, 4096);
	EXPECT_EQ(state.quickTable[7].program, sentinel.program);
	EXPECT_EQ(state.lastPipelineState.qLatency, 3);
	// Takes the made-up pointers out before Shutdown.
	state.quickTable[7] = MicroQuickEntry{};
	provider.Shutdown();
}

TEST_F(ZavedErUnitTest, CacheReserveIsClampedAndRestartsTheUnit)
{
	struct Case
	{
		uint32_t asked, megabytes;
	};
	// Requests are held between 4 and 64 MB. The cases share one provider, so the size goes 64, 8,
	// 4, 4, 64, 64; the repeats show that asking for the current size restarts the unit as well.
	const Case cases[] = {{100, 64}, {8, 8}, {3, 4}, {0, 4}, {0xFFFFFFFF, 64}, {64, 64}};
	for (unsigned unit = 0; unit < 2; ++unit)
	{
		auto provider = Make(unit);
		ZavedErState& state = provider->State();
		provider->Reserve();
		provider->Reset();
		for (const Case& c : cases)
		{
			SCOPED_TRACE(testing::Message() << "unit " << unit << " asked " << c.asked);
			// Without this move the write pointer could already be at the start, and the rewind
			// check below would prove little.
			state.codeWritePtr += 4096; // as after compiling
			provider->SetCacheReserve(c.asked);
			EXPECT_EQ(provider->GetCacheReserve(), c.megabytes);
			ASSERT_NE(state.cacheBase, nullptr);
			EXPECT_EQ(state.codeReserve->GetReserveSizeInBytes(), c.megabytes * MB);
			EXPECT_EQ(state.codeStart, state.cacheBase);
			EXPECT_EQ(state.codeWritePtr, state.cacheBase);
			// The 3 MB tail is the same for each size: 8 MB leaves 5 for code, and the 4 MB
			// minimum leaves 1.
			EXPECT_EQ(state.codeEnd, state.cacheBase + (c.megabytes - 3) * MB);
			EXPECT_TRUE(state.dispatcherBuffer->IsSealed());
			// The new cache takes code.
			state.codeStart[0] = 0xC3;
			state.codeEnd[-1] = 0xC3;
		}
		provider->Shutdown();
	}
}

TEST_F(ZavedErUnitTest, MissingHostFeatureNamesItAndLeavesTheProviderUnreserved)
{
	struct Case
	{
		uint32_t feature;
		const char* name;
	};
	const Case cases[] = {{CpuFeature_MMX, "MMX"}, {CpuFeature_SSE, "SSE"}, {CpuFeature_SSE2, "SSE2"}};
	for (unsigned unit = 0; unit < 2; ++unit)
		for (const Case& c : cases)
		{
			SCOPED_TRACE(testing::Message() << "unit " << unit << " " << c.name);
			auto provider = Make(unit);
			{
				// The inner scope gives the feature back before the later Reserve, which has to
				// succeed.
				WithoutFeature missing(c.feature);
				try
				{
					provider->Reserve();
					ADD_FAILURE() << "no exception";
				}
				catch (const Exception::HardwareDeficiency& e)
				{
					EXPECT_EQ(e.DiagnosticMessage(),
						wxString::Format(L"zavedER%u recompiler init failed: %s is not available.", unit, c.name));
					EXPECT_TRUE(e.UserMessage().StartsWith(wxString::Format(L"%s Extensions not found.", c.name)));
					EXPECT_TRUE(e.UserMessage().Contains(L"MMX, SSE, and SSE2"));
				}
			}
			// A failed Reserve must not count as a use, or the successful one below would bring
			// the count to 2.
			EXPECT_EQ(provider->GetInUseCount(), 0);
			EXPECT_EQ(provider->State().cacheBase, nullptr);
			// Both calls must cope with a provider whose Reserve threw halfway.
			provider->Shutdown();
			provider->Reset();
			// With the feature back, the provider reserves normally.
			provider->Reserve();
			EXPECT_EQ(provider->GetInUseCount(), 1);
			provider->Shutdown();
		}
}

TEST_F(ZavedErUnitTest, ExecuteRunsOnlyWhileTheUnitRunsAndRaisesItsInterruptOnce)
{
	for (unsigned unit = 0; unit < 2; ++unit)
	{
		SCOPED_TRACE(unit);
		VuTest::ResetMachine();
		// The stub's record is shared between passes, so it is cleared to let builds start from 0
		// for each unit.
		KvTest::zavedErStub() = KvTest::ZavedErStubRecord{};
		auto provider = Make(unit);
		ZavedErState& state = provider->State();
		provider->Reserve();
		provider->Reset();
		// With the stub as block builder, builds counts the blocks made and marker shows that one
		// was entered, holding the start address taken from TPC.
		state.blockBuilder = &KvTest::ZavedErStubBuilder;
		VuRegisters& vu = vuUnitRegs(unit);
		vu.VI[REG_TPC].UL = 0x128;
		vu.runFlags = 4;

		vpuStat() = unit ? 0x1 : 0x100; // only the other unit runs
		provider->Execute(500);
		EXPECT_EQ(KvTest::zavedErStub().builds, 0u);
		EXPECT_EQ(vu.runFlags, 4u) << "a unit that does not run keeps its request";
		EXPECT_EQ(intcStat(), 0u);

		vpuStat() = unit ? 0x100 : 0x1;
		provider->Execute(500);
		EXPECT_EQ(KvTest::zavedErStub().builds, 1u);
		EXPECT_EQ(KvTest::zavedErStub().marker, 0x128u);
		EXPECT_EQ(state.runCycles, 500u);
		EXPECT_EQ(vu.runFlags, 0u);
		// Unit 0 raises bit 6 (0x40) and unit 1 bit 7 (0x80).
		EXPECT_EQ(intcStat(), 1u << (unit ? 7 : 6));

		// Clearing the interrupt word and the marker tells the second run from the first: the
		// marker must return to 0x128, while the interrupt stays clear because runFlags is already
		// 0.
		eeHwReg32(0x1000F000) = 0;
		KvTest::zavedErStub().marker = 0;
		provider->Execute(500);
		EXPECT_EQ(KvTest::zavedErStub().builds, 1u) << "found again";
		EXPECT_EQ(KvTest::zavedErStub().marker, 0x128u);
		EXPECT_EQ(intcStat(), 0u) << "raised once per request";

		provider->Shutdown();
		vpuStat() = 0;
	}
}
