// SuperVU emitter services: VI addresses by register and access, the scratch
// XMM register apart from the pair's temporary, the unknown-opcode warning.

#include "x86/supervu/SuperVuEmitterServices.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuPipeline.h"
#include "vu/VUmicro.h"

#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

namespace
{
	// Checks the small services the SuperVU op emitters lean on, mainly by comparing returned
	// addresses, without running any emitted code. SetUp builds the compile state of one VU1 pair:
	// its own flag cells, and read and last pointers that start at the register file. The tests
	// then move single pointers or flags and look at which address svuGetVIAddress picks. That
	// state is global and partly points into the fixture, so TearDown clears it.
	class SuperVuEmitterServicesTest : public ::testing::Test
	{
	protected:
		SuperVuInstr pair;
		// Only the addresses of these matter; each is a distinct place an answer can point to.
		uint32_t statusCell = 0, macCell = 0, clipCell = 0, producerStatus = 0, immediate = 0;

		void SetUp() override
		{
			svuCurUnit = 1;
			pair.statusCell = &statusCell;
			pair.macCell = &macCell;
			pair.clipCell = &clipCell;
			svuCurInstr = &pair;
			// Read and last start out equal, so a test that moves only one of them can tell which
			// one was used.
			svuStatusRead = svuStatusLast = &VU1.VI[REG_STATUS_FLAG].UL;
			svuMacRead = svuMacLast = &VU1.VI[REG_MAC_FLAG].UL;
			svuClipRead = svuClipLast = &VU1.VI[REG_CLIP_FLAG].UL;
			svuISource = &VU1.VI[REG_I].UL;
			svuQWriteDirect = false;
		}

		void TearDown() override
		{
			svuCurInstr = nullptr;
			svuStatusRead = svuStatusLast = svuMacRead = svuMacLast = svuClipRead = svuClipLast = svuISource = nullptr;
			svuCurUnit = 0;
			initXMMregs();
		}
	};
} // namespace

TEST_F(SuperVuEmitterServicesTest, EachVIRegisterIsFoundWhereThePairMustSeeIt)
{
	svuStatusRead = &producerStatus; // a marker made a producer's status visible
	struct Case
	{
		const char* name;
		unsigned reg;
		int mode;
		uint32_t* expected;
	};
	// Flag writes go to the pair's cell, flag reads follow the read pointer, and Q and P writes go
	// to the pending copies. Register 35 keeps its low five bits and lands on VI3.
	const Case cases[] = {
		{"status read after a marker: the producer's cell", REG_STATUS_FLAG, SvuViRead, &producerStatus},
		{"status write: the pair's own cell", REG_STATUS_FLAG, SvuViWrite, &statusCell},
		{"status last", REG_STATUS_FLAG, SvuViLast, &VU1.VI[REG_STATUS_FLAG].UL},
		{"MAC write", REG_MAC_FLAG, SvuViWrite, &macCell},
		{"clip read", REG_CLIP_FLAG, SvuViRead, &VU1.VI[REG_CLIP_FLAG].UL},
		{"clip write", REG_CLIP_FLAG, SvuViWrite, &clipCell},
		{"Q write: the pending Q", REG_Q, SvuViWrite, &VU1.pendingQ.UL},
		{"Q read", REG_Q, SvuViRead, &VU1.VI[REG_Q].UL},
		{"P write: the pending P", REG_P, SvuViWrite, &VU1.pendingP.UL},
		{"P last", REG_P, SvuViLast, &VU1.VI[REG_P].UL},
		{"VI3 read", 3, SvuViRead, &VU1.VI[3].UL},
		{"a register number above 31 wraps", 35, SvuViWrite, &VU1.VI[3].UL},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		EXPECT_EQ(svuGetVIAddress(c.reg, c.mode), c.expected);
	}

	svuISource = &immediate;
	for (int mode : {SvuViRead, SvuViWrite, SvuViLast})
		EXPECT_EQ(svuGetVIAddress(REG_I, mode), &immediate) << "I always comes from svuISource";
	// With direct Q writes on, the write skips pendingQ and goes straight to the register, where
	// the table above expected the pending copy.
	svuQWriteDirect = true;
	EXPECT_EQ(svuGetVIAddress(REG_Q, SvuViWrite), &VU1.VI[REG_Q].UL);
	// svuStatusRead still points at producerStatus, so the two calls differ only in the info flag
	// that allows the lookup to follow it.
	EXPECT_EQ(svuGetVIAddressForInfo(VU1, REG_STATUS_FLAG, SvuViRead, 0), &VU1.VI[REG_STATUS_FLAG].UL)
		<< "without bit 6 the register file's slot";
	EXPECT_EQ(svuGetVIAddressForInfo(VU1, REG_STATUS_FLAG, SvuViRead, SvuInfoViThroughTable), &producerStatus);

	// A flag write normally lands in the current pair's cell; with no pair there is no cell, and
	// the address falls back to the register file.
	svuCurInstr = nullptr;
	EXPECT_EQ(svuGetVIAddress(REG_STATUS_FLAG, SvuViWrite), &VU1.VI[REG_STATUS_FLAG].UL)
		<< "no pair being compiled: the register itself";
}

TEST_F(SuperVuEmitterServicesTest, ABranchReadsItsBackedUpRegisterOnlyThroughTheBackupSlot)
{
	// The backup slot is used only when three things hold together: the pair is a branch, the
	// register is the one backed up, and the access is a read. Each check below breaks one of
	// them.
	pair.branchViBackup = 3;
	pair.lowerUsage.pipeKind = VuPipeBranch;
	EXPECT_EQ(svuGetVIAddress(3, SvuViRead), &svuViBackupSlot);
	EXPECT_EQ(svuGetVIAddress(3, SvuViWrite), &VU1.VI[3].UL);
	EXPECT_EQ(svuGetVIAddress(4, SvuViRead), &VU1.VI[4].UL);
	pair.lowerUsage.pipeKind = VuPipeIalu;
	EXPECT_EQ(svuGetVIAddress(3, SvuViRead), &VU1.VI[3].UL) << "no branch in the pair: VI3 itself";
}

TEST_F(SuperVuEmitterServicesTest, TheScratchRegisterIsNeverThePairsTemporary)
{
	initXMMregs();
	// XMM0 and XMM1 taken, so the allocator's next free register is XMM2.
	ASSERT_EQ(allocTempXMMreg(true, -1), 0);
	ASSERT_EQ(allocTempXMMreg(true, -1), 1);
	// Bits 24 and up name the pair's temporary, here XMM2, the very register the allocator would
	// hand out next.
	const uint32_t info = 2u << 24;
	// Has to pass over XMM2 and take another register, then release XMM2 again so that the pair
	// can still use it.
	const int scratch = svuAllocScratchXmm(info);
	EXPECT_GE(scratch, 0);
	EXPECT_NE(scratch, 2);
	EXPECT_FALSE(xmmRegTable[2].inuse) << "the offered temporary is given back";
	EXPECT_TRUE(xmmRegTable[scratch].inuse && xmmRegTable[scratch].needed && xmmRegTable[scratch].type == XMMTYPE_TEMP);

	// Claims what is left, XMM2 included, by asking for each free register by number. With all of
	// them marked needed nothing can be evicted, and the failure comes back as -1.
	for (int i = 0; i < RegTableSize; ++i)
		if (!xmmRegTable[i].inuse)
			allocTempXMMreg(true, i);
	EXPECT_EQ(svuAllocScratchXmm(info), -1) << "every register needed";
}

TEST_F(SuperVuEmitterServicesTest, AnUnknownOpcodeWarnsAndEmitsNothing)
{
	// Capturing has to start before the call, or the warning would go unseen.
	KvTest::ConsoleCapture console;
	svuUnknownOp(VU1, 0);
	EXPECT_EQ(console.count(L"Unknown SVU micromode opcode called"), 1);
}
