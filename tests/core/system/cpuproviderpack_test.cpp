// The CPU provider pack over fake recompilers: what it reserves and records,
// which implementation each processor gets for every choice of the recompiler
// bits, the cache resets and the out-of-memory shrink.

#include "system/SysCpuProviderPack.h"

#include "ee/R5900.h"
#include "iop/R3000A.h"
#include "vif/newVif.h"
#include "x86/RecompiledCodeReserve.h"
#include "support/ConsoleCapture.h"
#include "support/NullVuProvider.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	using KvTest::ConsoleCapture;

	// What the fakes did, in order, and how they should behave.
	struct FakeWorld
	{
		// One log shared by the EE, IOP and VU fakes. The tests compare it whole, so both a
		// changed order and an extra call show up.
		std::vector<std::string> calls;
		bool eeReserveFails = false;
		bool iopReserveFails = false;
		// The starting size of 100 makes the shrink's rounding visible: two thirds of it is 66 in
		// whole numbers, then 44.
		unsigned eeCache = 100;
		unsigned iopCache = 100;
	};
	// The lambdas in the fake tables capture nothing, so they reach the running test's state
	// through this pointer. It is set only between SetUp and TearDown; a pack must be gone before
	// TearDown, because its destructor still calls the fakes' Shutdown.
	FakeWorld* world = nullptr;

	void Note(const std::string& call)
	{
		world->calls.push_back(call);
	}

	void Nothing() {}

	R5900CpuTable MakeEeTable()
	{
		// Starting from the interpreter's table keeps the entries not replaced below the same as
		// the interpreter's.
		R5900CpuTable table = eeInterpreterCpu;
		table.Reserve = [] {
			// The call is noted before the throw, so a failed reservation still appears in the
			// log.
			Note("ee.Reserve");
			if (world->eeReserveFails)
				throw Exception::OutOfMemory(L"fake EE cache").SetDiagnosticMessage(L"no room for the EE cache");
		};
		table.Shutdown = [] { Note("ee.Shutdown"); };
		table.Reset = [] { Note("ee.Reset"); };
		table.GetCacheReserve = [] { return world->eeCache; };
		table.SetCacheReserve = [](unsigned mb) { world->eeCache = mb; };
		return table;
	}

	R3000CpuTable MakeIopTable()
	{
		R3000CpuTable table = iopInterpreterCpu;
		table.Reserve = [] {
			Note("iop.Reserve");
			if (world->iopReserveFails)
				throw Exception::OutOfMemory(L"fake IOP cache").SetDiagnosticMessage(L"no room for the IOP cache");
		};
		table.Shutdown = [] { Note("iop.Shutdown"); };
		table.Reset = [] { Note("iop.Reset"); };
		table.GetCacheReserve = [] { return uint32_t(world->iopCache); };
		table.SetCacheReserve = [](uint32_t mb) { world->iopCache = mb; };
		return table;
	}

	// The tests tell which implementation was selected by comparing eeCpu and iopCpu with the
	// addresses of these two tables.
	R5900CpuTable fakeEeRec = MakeEeTable();
	R3000CpuTable fakeIopRec = MakeIopTable();

	// A working VU recompiler that puts its own name before each logged call, so that the four VU
	// slots can be told apart in one log.
	class FakeVuRec : public KvTest::NullVuProvider
	{
	public:
		FakeVuRec(const char* name, uint32_t unit)
			: NullVuProvider(unit)
			, m_name(name)
		{
		}
		const char* GetShortName() const override { return m_name.c_str(); }
		void Reserve() override { Note(m_name + ".Reserve"); }
		void Shutdown() override { Note(m_name + ".Shutdown"); }
		void Reset() override { Note(m_name + ".Reset"); }
		uint32_t GetCacheReserve() const override { return m_cache; }
		void SetCacheReserve(uint32_t mb) override { m_cache = mb; }

	private:
		std::string m_name;
		// Held by each object, unlike the EE and IOP sizes in FakeWorld, so the VU0 and VU1
		// providers shrink independently.
		uint32_t m_cache = 100;
	};

	// Fails with the project's own exception type. It logs no call, so a slot built from it leaves
	// no trace in FakeWorld::calls.
	class FailingVuRec : public KvTest::NullVuProvider
	{
	public:
		void Reserve() override
		{
			Exception::RuntimeError error;
			error.SetDiagnosticMessage(L"no room for the VU cache");
			throw error;
		}
	};

	// Fails with a standard library exception, which the pack reports in a different message from
	// the project's own.
	class StlFailingVuRec : public KvTest::NullVuProvider
	{
	public:
		void Reserve() override { throw std::runtime_error("bad_alloc of the VU cache"); }
	};

	BaseVuCpuProvider* MakeSuperVu0() { return new FakeVuRec("sVU0", 0); }
	BaseVuCpuProvider* MakeSuperVu1() { return new FakeVuRec("sVU1", 1); }
	BaseVuCpuProvider* MakeZavedEr0() { return new FakeVuRec("zER0", 0); }
	BaseVuCpuProvider* MakeZavedEr1() { return new FakeVuRec("zER1", 1); }
	BaseVuCpuProvider* MakeFailing() { return new FailingVuRec; }
	BaseVuCpuProvider* MakeStlFailing() { return new StlFailingVuRec; }

	CpuRecompilerRegistry Everything()
	{
		CpuRecompilerRegistry r;
		r.eeRecompiler = &fakeEeRec;
		r.iopRecompiler = &fakeIopRec;
		r.superVu0 = MakeSuperVu0;
		r.superVu1 = MakeSuperVu1;
		r.zavedEr0 = MakeZavedEr0;
		r.zavedEr1 = MakeZavedEr1;
		// Off here so that only fakes are reserved; the last test turns the VIF unpack recompilers
		// on by itself.
		r.vifUnpackRecompilers = false;
		return r;
	}

	// Sets only the VIF switch. The recompiler entries keep the registry's defaults, which the
	// tests expect to count as not built.
	CpuRecompilerRegistry Nothing_()
	{
		CpuRecompilerRegistry r;
		r.vifUnpackRecompilers = false;
		return r;
	}

	RecompilerSettings Bits(uint32_t bits)
	{
		RecompilerSettings options;
		// Replaces the six low bits and keeps the other defaults: Bits(5) turns on the EE and VU0
		// and clears the other four. The argument must stay below 64, or it would set option bits
		// beyond these six.
		options.bitset = (options.bitset & ~0x3Fu) | bits;
		return options;
	}

	// These values have to match the bit positions in RecompilerSettings, since Bits writes them
	// straight into its bitset. All six together make 0x3F.
	enum : uint32_t
	{
		EnableEE = 1,
		EnableIOP = 2,
		EnableVU0 = 4,
		EnableVU1 = 8,
		UseZavedER0 = 16,
		UseZavedER1 = 32,
	};

	class CpuProviderPackTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			world = &m_world;
			// ApplyConfig changes these process-wide selections, so they are put back after each
			// test.
			m_savedEe = eeCpu;
			m_savedIop = iopCpu;
		}

		void TearDown() override
		{
			eeCpu = m_savedEe;
			iopCpu = m_savedIop;
			world = nullptr;
		}

		// GoogleTest builds a new fixture for each test, so the log, the failure switches and the
		// cache sizes start fresh.
		FakeWorld m_world;
		// As a fixture member it exists before the test body builds a pack, so it also catches
		// what the pack's constructor prints.
		ConsoleCapture m_console;

	private:
		R5900CpuTable* m_savedEe = nullptr;
		R3000CpuTable* m_savedIop = nullptr;
	};

	bool IsInterpreter(const BaseVuCpuProvider* vu)
	{
		return vu->isInterpreter != 0;
	}

	// Returning std::string makes EXPECT_EQ against a literal compare the text instead of two
	// pointers.
	std::string ProviderName(const BaseVuCpuProvider* vu)
	{
		return vu->GetShortName();
	}
} // namespace

TEST_F(CpuProviderPackTest, SelectionAndFailuresAgreeForEveryChoiceOfTheBits)
{
	// Available: IOP, SuperVU0, zavedER1. Failed: EE, zavedER0 (missing), SuperVU1.
	m_world.eeReserveFails = true;
	CpuRecompilerRegistry registry = Everything();
	registry.zavedEr0 = nullptr;
	registry.superVu1 = MakeFailing;
	SysCpuProviderPack pack(registry);

	// Six bits give 64 combinations. One pack serves them all, so each round also shows that
	// ApplyConfig replaces the previous choice completely.
	for (uint32_t bits = 0; bits < 64; ++bits)
	{
		SCOPED_TRACE(::testing::Message() << "bits " << bits);
		const RecompilerSettings options = Bits(bits);
		pack.ApplyConfig(options);

		const bool eeRec = eeCpu == &fakeEeRec;
		const bool iopRec = iopCpu == &fakeIopRec;
		EXPECT_TRUE(eeRec || eeCpu == &eeInterpreterCpu);
		EXPECT_TRUE(iopRec || iopCpu == &iopInterpreterCpu);
		EXPECT_FALSE(eeRec) << "the EE recompiler failed";
		EXPECT_EQ(iopRec, (bits & EnableIOP) != 0);

		// VU0: the interpreter unless enabled; then zavedER0 (missing) or SuperVU0.
		const bool vu0WantsRec = (bits & EnableVU0) != 0;
		// Bits 4 select SuperVU0, which works. Bits 20 (4 + 16) select the missing zavedER0, so
		// VU0 stays on its interpreter instead of falling back to SuperVU0.
		const bool vu0GetsRec = vu0WantsRec && !(bits & UseZavedER0);
		EXPECT_EQ(!IsInterpreter(vu0Provider), vu0GetsRec);
		EXPECT_EQ(vu0Provider->unitIndex, 0u);
		// VU1: zavedER1 is there, SuperVU1 failed.
		const bool vu1WantsRec = (bits & EnableVU1) != 0;
		// The reverse of VU0: bits 8 select the failed SuperVU1 and give the interpreter, while
		// bits 40 (8 + 32) select the working zavedER1.
		const bool vu1GetsRec = vu1WantsRec && (bits & UseZavedER1);
		EXPECT_EQ(!IsInterpreter(vu1Provider), vu1GetsRec);
		EXPECT_EQ(vu1Provider->unitIndex, 1u);

		// A failure is exactly an enabled choice that did not get its recompiler.
		const bool missed = (bits & EnableEE) || (vu0WantsRec && !vu0GetsRec) || (vu1WantsRec && !vu1GetsRec);
		// Bits 44 (4 + 8 + 32) choose SuperVU0 and zavedER1, both available, so nothing is missed;
		// bits 45 add the EE and count as a failure. The IOP needs no term, because its recompiler
		// works here.
		EXPECT_EQ(pack.HasFailures(options), missed);
	}
}

TEST_F(CpuProviderPackTest, ChosenRowsOfTheTruthTable)
{
	struct Row
	{
		bool everythingBuilt;
		uint32_t bits;
		bool hasFailures;
		bool eeRec;
		bool iopRec;
		const char* vu0;
		const char* vu1;
	};
	// The rows with nothing built show that only an enabled processor can fail. Those with
	// everything built show that each VU reads its own choice bit: VU0 with UseZavedER1 gives
	// SuperVU0, and VU1 stays interpreted.
	const Row rows[] = {
		{false, 0, false, false, false, "intVU0", "intVU1"},
		{false, UseZavedER0 | UseZavedER1, false, false, false, "intVU0", "intVU1"}, // VU bits off: the choice is not read
		{false, EnableEE, true, false, false, "intVU0", "intVU1"},
		{false, EnableIOP, true, false, false, "intVU0", "intVU1"},
		{false, EnableVU0 | UseZavedER0, true, false, false, "intVU0", "intVU1"},
		{false, EnableVU1, true, false, false, "intVU0", "intVU1"},
		{true, 0, false, false, false, "intVU0", "intVU1"},
		{true, EnableEE | EnableIOP, false, true, true, "intVU0", "intVU1"},
		{true, EnableVU0 | EnableVU1, false, false, false, "sVU0", "sVU1"},
		{true, EnableVU0 | EnableVU1 | UseZavedER0 | UseZavedER1, false, false, false, "zER0", "zER1"},
		{true, EnableVU0 | UseZavedER1, false, false, false, "sVU0", "intVU1"},
		{true, 0x3F, false, true, true, "zER0", "zER1"},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE(::testing::Message() << "bits " << row.bits << (row.everythingBuilt ? ", all built" : ", none built"));
		// A new pack for each row, destroyed before the next one is built, so no recompiler from
		// an earlier row can be selected.
		SysCpuProviderPack pack(row.everythingBuilt ? Everything() : Nothing_());
		pack.ApplyConfig(Bits(row.bits));
		EXPECT_EQ(pack.HasFailures(Bits(row.bits)), row.hasFailures);
		EXPECT_EQ(eeCpu, row.eeRec ? &fakeEeRec : &eeInterpreterCpu);
		EXPECT_EQ(iopCpu, row.iopRec ? &fakeIopRec : &iopInterpreterCpu);
		EXPECT_EQ(ProviderName(vu0Provider), row.vu0);
		EXPECT_EQ(ProviderName(vu1Provider), row.vu1);
	}
}

TEST_F(CpuProviderPackTest, ProvidersAreTheOnesTheirSlotsName)
{
	SysCpuProviderPack pack(Everything());
	struct Case
	{
		uint32_t bits;
		const BaseVuCpuProvider* vu0;
		const BaseVuCpuProvider* vu1;
	};
	// A reference into the pack: the provider pointers in the cases below are usable only while
	// the pack exists.
	const CpuProviderSet& set = pack.Providers();
	// Compares addresses, not names, so a second object with the right name would not pass. In the
	// last row VU0 is disabled, so its zavedER0 bit has no effect.
	const Case cases[] = {
		{0, set.interpVu0.Get(), set.interpVu1.Get()},
		{EnableVU0 | EnableVU1, set.superVu0.Get(), set.superVu1.Get()},
		{EnableVU0 | EnableVU1 | UseZavedER0 | UseZavedER1, set.zavedEr0.Get(), set.zavedEr1.Get()},
		{EnableVU1 | UseZavedER0 | UseZavedER1, set.interpVu0.Get(), set.zavedEr1.Get()},
	};
	for (const Case& c : cases)
	{
		pack.ApplyConfig(Bits(c.bits));
		EXPECT_EQ(vu0Provider, c.vu0) << "bits " << c.bits;
		EXPECT_EQ(vu1Provider, c.vu1) << "bits " << c.bits;
	}
	EXPECT_STREQ(set.interpVu0.Get()->GetShortName(), "intVU0");
	EXPECT_STREQ(set.interpVu1.Get()->GetShortName(), "intVU1");
}

TEST_F(CpuProviderPackTest, FailuresAreRecordedAndLoggedAndNeverThrown)
{
	m_world.eeReserveFails = true;
	m_world.iopReserveFails = true;
	CpuRecompilerRegistry registry = Everything();
	// The VU slots now cover each outcome: the project's exception, a standard exception, a slot
	// not built (zavedER1) and, left as it was, a working zavedER0.
	registry.superVu0 = MakeFailing;
	registry.superVu1 = MakeStlFailing;
	registry.zavedEr1 = nullptr;
	SysCpuProviderPack pack(registry);

	EXPECT_EQ(m_console.count(L"Reserving memory for recompilers...", ConsoleColor::BoldBlue), 1);
	// The lines under the first are indented one level.
	EXPECT_EQ(m_console.count(L"\tCPU provider error:\n\t\tno room for the VU cache", ConsoleColor::BoldRed), 1);
	EXPECT_EQ(m_console.count(L"\tCPU provider error (STL Exception)\n\t\tDetails:bad_alloc of the VU cache",
				  ConsoleColor::BoldRed),
		1);
	EXPECT_EQ(m_console.count(L"\tEE Recompiler Reservation Failed:\n"
							  L"\tOut of memory while allocating 'fake EE cache':\n\tno room for the EE cache",
				  ConsoleColor::BoldRed),
		1);
	EXPECT_EQ(m_console.count(L"\tIOP Recompiler Reservation Failed:\n"
							  L"\tOut of memory while allocating 'fake IOP cache':\n\tno room for the IOP cache",
				  ConsoleColor::BoldRed),
		1);
	// The two are SuperVU0 and SuperVU1. The EE and IOP failures have headings of their own, and
	// the missing zavedER1 prints nothing.
	EXPECT_EQ(m_console.countStartingWith(L"\tCPU provider error"), 2) << "a slot not built is not an error";

	EXPECT_FALSE(pack.IsRecAvailable_EE());
	EXPECT_FALSE(pack.IsRecAvailable_IOP());
	EXPECT_FALSE(pack.IsRecAvailable_SuperVU0());
	EXPECT_FALSE(pack.IsRecAvailable_SuperVU1());
	EXPECT_TRUE(pack.IsRecAvailable_ZavedEr0());
	EXPECT_FALSE(pack.IsRecAvailable_ZavedEr1());
	ASSERT_NE(pack.GetException_EE(), nullptr);
	// The getter returns a base class pointer, so this cast succeeds only if the stored copy kept
	// its real type and was not sliced to the base.
	EXPECT_NE(dynamic_cast<const Exception::OutOfMemory*>(pack.GetException_EE()), nullptr) << "the copy keeps its class";
	ASSERT_NE(pack.GetException_SuperVU1(), nullptr);
	EXPECT_NE(pack.GetException_SuperVU1()->FormatDiagnosticMessage().Find(L"bad_alloc of the VU cache"), wxNOT_FOUND);
	ASSERT_NE(pack.GetException_ZavedEr1(), nullptr);
	// A slot that was not built still holds an exception to explain its absence, even though
	// nothing was logged for it.
	EXPECT_EQ(pack.GetException_ZavedEr1()->DiagnosticMessage(), L"zavedER1 recompiler is not available in this build.");
	EXPECT_EQ(pack.GetException_ZavedEr0(), nullptr);

	// A recompiler whose reservation failed is shut down at once.
	EXPECT_EQ(m_world.calls, std::vector<std::string>({"zER0.Reserve", "ee.Reserve", "ee.Shutdown", "iop.Reserve", "iop.Shutdown"}));

	pack.ApplyConfig(Bits(0x3F));
	EXPECT_EQ(eeCpu, &eeInterpreterCpu);
	EXPECT_EQ(iopCpu, &iopInterpreterCpu);
	EXPECT_FALSE(IsEeRecompilerAvailable());
}

TEST_F(CpuProviderPackTest, AnEmptyRegistryLeavesEveryProcessorOnItsInterpreter)
{
	SysCpuProviderPack pack(Nothing_());
	pack.ApplyConfig(Bits(0x3F));
	EXPECT_EQ(eeCpu, &eeInterpreterCpu);
	EXPECT_EQ(iopCpu, &iopInterpreterCpu);
	EXPECT_TRUE(IsInterpreter(vu0Provider));
	EXPECT_TRUE(IsInterpreter(vu1Provider));
	// HasFailures judges the options it is given, not the ones last applied: 0x3F is in effect
	// here, yet Bits(0) below reports no failure.
	EXPECT_TRUE(pack.HasFailures(Bits(EnableEE)));
	EXPECT_FALSE(pack.HasFailures(Bits(0)));
	EXPECT_EQ(m_console.lines().size(), 1u) << "only the heading: a slot not built is not an error";
}

TEST_F(CpuProviderPackTest, TheFirstPackIsTheProgramsUntilItGoes)
{
	// Needs a process in which no other pack is alive at this point.
	EXPECT_EQ(GetCpuProviders(), nullptr);
	{
		SysCpuProviderPack first(Everything());
		EXPECT_EQ(GetCpuProviders(), &first);
		EXPECT_TRUE(IsEeRecompilerAvailable());
		{
			// The second pack has no EE recompiler and goes first. Neither its construction nor
			// its destruction may disturb the pointer to the first.
			SysCpuProviderPack second(Nothing_());
			EXPECT_EQ(GetCpuProviders(), &first);
		}
		EXPECT_EQ(GetCpuProviders(), &first);
	}
	EXPECT_EQ(GetCpuProviders(), nullptr);
	EXPECT_FALSE(IsEeRecompilerAvailable());
}

TEST_F(CpuProviderPackTest, DestructionShutsEverythingDownAndLeavesNoDanglingSelection)
{
	{
		SysCpuProviderPack pack(Everything());
		pack.ApplyConfig(Bits(0x3F));
		ASSERT_EQ(eeCpu, &fakeEeRec);
		// Drops the reservation calls, so the list below holds only what the destructor does.
		m_world.calls.clear();
	}
	// The processors go in the opposite order to their reservation: the IOP, then the EE, then the
	// VU slots.
	EXPECT_EQ(m_world.calls, std::vector<std::string>({"iop.Shutdown", "ee.Shutdown", "zER1.Shutdown", "zER0.Shutdown", "sVU1.Shutdown", "sVU0.Shutdown"}));
	EXPECT_EQ(eeCpu, &eeInterpreterCpu);
	EXPECT_EQ(iopCpu, &iopInterpreterCpu);
	// The recompilers selected a moment ago came from the pack's own slots, so both VU pointers
	// must move to the built-in interpreters, which do not depend on a pack.
	EXPECT_EQ(vu0Provider, &vuBuiltInInterpreter(0));
	EXPECT_EQ(vu1Provider, &vuBuiltInInterpreter(1));
}

TEST_F(CpuProviderPackTest, ClearingTheCachesResetsZavedEr0OnlyBesideAWorkingEeRecompiler)
{
	struct Case
	{
		bool eeFails;
		uint32_t bits;
		std::vector<std::string> resets;
	};
	// In the second row zavedER0 is reset twice: once because the EE recompiler works, and once as
	// the selected VU0 provider. In the last row neither reason applies, so only the IOP is reset.
	const Case cases[] = {
		// zavedER0 serves recompiled COP2 code even while SuperVU0 runs VU0.
		{false, EnableEE | EnableVU0 | EnableVU1, {"ee.Reset", "zER0.Reset", "sVU0.Reset", "sVU1.Reset"}},
		{false, EnableEE | EnableIOP | EnableVU0 | UseZavedER0, {"ee.Reset", "iop.Reset", "zER0.Reset", "zER0.Reset"}},
		// The EE recompiler enabled but failed: the EE runs interpreted and zavedER0 is left alone.
		{true, EnableEE | EnableVU1 | UseZavedER1, {"zER1.Reset"}},
		{false, EnableIOP, {"iop.Reset"}},
	};
	// The fixture does not restore EmuConfig, so this test saves and restores the one field it
	// changes.
	const RecompilerSettings saved = EmuConfig.Cpu.Recompiler;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << "bits " << c.bits);
		// Must be set before the pack is built, because the reservation happens in its
		// constructor.
		m_world.eeReserveFails = c.eeFails;
		SysCpuProviderPack pack(Everything());
		EmuConfig.Cpu.Recompiler = Bits(c.bits);
		m_world.calls.clear();
		// Takes no arguments and follows no ApplyConfig call here, so it has to work from
		// EmuConfig and the program's pack. That is this round's pack, as the previous one is
		// already gone.
		ClearAllExecutionCaches();
		EXPECT_EQ(m_world.calls, c.resets);
	}
	EmuConfig.Cpu.Recompiler = saved;
}

TEST_F(CpuProviderPackTest, LowMemoryShrinksEveryCacheInUseByAThird)
{
	SysCpuProviderPack pack(Everything());
	pack.ApplyConfig(Bits(0x3F));
	m_world.calls.clear();

	RecompilerOutOfMemory(4096);
	// Two thirds of 100, rounded down, is 66; taking away a rounded-down third would leave 67.
	EXPECT_EQ(m_world.eeCache, 66u);
	EXPECT_EQ(m_world.iopCache, 66u);
	EXPECT_EQ(vu0Provider->GetCacheReserve(), 66u);
	EXPECT_EQ(vu1Provider->GetCacheReserve(), 66u);
	// Each provider in use is reset once. The SuperVU recompilers are reserved but not selected,
	// so they are left alone.
	EXPECT_EQ(m_world.calls, std::vector<std::string>({"ee.Reset", "zER0.Reset", "zER1.Reset", "iop.Reset"}));

	RecompilerOutOfMemory(4096);
	// The second cut starts from the reduced size, not the original: two thirds of 66 is 44.
	EXPECT_EQ(m_world.eeCache, 44u);
	EXPECT_EQ(m_world.iopCache, 44u);
	EXPECT_EQ(vu1Provider->GetCacheReserve(), 44u);

	// Processors on their interpreters have no cache to give.
	pack.ApplyConfig(Bits(0));
	// The fakes are still reserved at 44, so an unchanged size shows that the shrink follows the
	// current selection and not what the pack holds.
	RecompilerOutOfMemory(4096);
	EXPECT_EQ(m_world.eeCache, 44u);
	EXPECT_EQ(m_world.iopCache, 44u);
}

TEST_F(CpuProviderPackTest, TheVifUnpackRecompilersAreReservedWithThePackAndReleasedWithIt)
{
	// nVif is process-wide, so both units are released first; a reserve left from earlier would
	// let the checks below pass without the pack's doing.
	nVifDynarecRelease(0);
	nVifDynarecRelease(1);
	{
		CpuRecompilerRegistry registry = Nothing_();
		// Everything else stays not built, which shows that the VIF reservation does not depend on
		// the EE, IOP or VU recompilers.
		registry.vifUnpackRecompilers = true;
		SysCpuProviderPack pack(registry);
		for (unsigned vif = 0; vif < 2; ++vif)
		{
			// ASSERT instead of EXPECT, because the next line dereferences this pointer.
			ASSERT_NE(nVif[vif].codeReserve, nullptr) << "VIF" << vif;
			EXPECT_NE(nVif[vif].codeReserve->GetPtr(), nullptr) << "VIF" << vif;
		}
		ClearAllExecutionCaches();
		EXPECT_EQ(nVif[0].writePtr, nVif[0].codeReserve->GetPtr()) << "the reset starts the cache afresh";
		EXPECT_EQ(nVif[1].writePtr, nVif[1].codeReserve->GetPtr());
	}
	// Read after the pack's scope has ended: the destructor must clear the pointers as well as
	// release the memory.
	EXPECT_EQ(nVif[0].codeReserve, nullptr);
	EXPECT_EQ(nVif[1].codeReserve, nullptr);
}
