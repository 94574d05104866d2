// Page 2 of the EE hardware: IPU_CTRL's write mask and precision fix, the
// registers rebuilt on reads, and the set-up each IPU command start leaves.

#include "support/MemmapMachine.h"
#include "support/ConsoleCapture.h"

#include "hw/HwPages.h"
#include "ipu/Ipu.h"

#include <cstring>

using namespace MemmapTest;

namespace
{
	constexpr uint32_t K1 = 0xA0000000;

	class IpuRegs : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Machine::Get().Reset();
			cpuRegs.CP0.Status = 0;
			eeHwReg32(INTC_STAT) = 0;
		}
	};

	void w32(uint32_t addr, uint32_t v) { vtlbWrite32(K1 | addr, v); }
	uint32_t r32(uint32_t addr) { return vtlbRead32(K1 | addr); }
	bool ipuRaised() { return (eeHwReg32(INTC_STAT) >> INTC_IPU) & 1; }

	TEST_F(IpuRegs, CtrlWriteMaskPrecisionFixAndReset)
	{
		ipuRegs().ctrl = 0x800C3FFF; // BUSY, bits 18-19, FIFO counts, CBP, ECD, SCD
		ipuBits.IFC = 0;
		ipuCodedBlockPattern = 0;
		w32(IPU_CTRL, 0xB8FCFFFF);
		// IDP, AS, IVF, QST, MP1, PCT and RST from the value; counts, CBP, ECD, SCD
		// and BUSY kept; bits 18-19 and 27-29 read 0.
		EXPECT_EQ(ipuRegs().ctrl, 0x80003FFFu | (0xB8FCFFFFu & 0x47F30000u));

		KvTest::ConsoleCapture capture;
		ipuRegs().ctrl = 0;
		w32(IPU_CTRL, 0x00030000);
		EXPECT_EQ((ipuRegs().ctrl >> 16) & 3, 1u);
		EXPECT_TRUE(capture.saw(L"IPU Invalid Intra DC Precision, switching to 9 bits"));

		ipuBits.BP = 40;
		ipuCommand.current = 0x30000000;
		w32(IPU_CTRL, 0x40000000); // RST: the soft reset
		EXPECT_EQ(ipuBits.BP, 0u);
		EXPECT_EQ(ipuCommand.current, IpuNoCommand);
	}

	TEST_F(IpuRegs, ReadsRebuildCtrlAndBpAndRepeatEvery256Bytes)
	{
		ipuRegs().ctrl = 0x00F10000;
		ipuBits.IFC = 5;
		ipuBits.BP = 0x45;
		ipuBits.FP = 2;
		ipuCodedBlockPattern = 0x2A;
		EXPECT_EQ(r32(IPU_CTRL), 0x00F10000u | 5 | (0x2Au << 8));
		EXPECT_EQ(r32(IPU_CTRL + 0x100), 0x00F10000u | 5 | (0x2Au << 8));
		EXPECT_EQ(r32(IPU_BP), 0x45u | (5u << 8) | (2u << 16));
		EXPECT_EQ(eeHwReg32(IPU_BP), 0x45u | (5u << 8) | (2u << 16)); // stored back

		// 64-bit reads give the words as stored.
		eeHwReg32(IPU_BP) = 0x11;
		uint64_t v = 0;
		vtlbRead64(K1 | IPU_BP, &v);
		EXPECT_EQ(v, 0x11ull);

		// Writes do not repeat: 0x10002110 is a plain image word.
		w32(IPU_CTRL + 0x100, 0x00030000);
		EXPECT_EQ(eeHwReg32(IPU_CTRL + 0x100), 0x00030000u);
		EXPECT_EQ(ipuRegs().ctrl & 0x00030000, 0x00010000u);
	}

	struct StartRow
	{
		const char* what;
		uint32_t command;
		bool busyAfter; // IPU_CTRL.BUSY once the write returns (the processor may have dropped it)
		bool raised;
		uint32_t topHigh, cmdHigh;
		uint32_t pct;                // IPU_CTRL.PCT after; 3 before
		uint32_t bp;                 // the bit pointer after; 10 before
		bool running;                // the command word is held as the current command
		bool staleBusyWords = false; // IPU_CMD and IPU_TOP busy before the write
	};

	// Each code's start through an IPU_CMD write, with the input FIFO empty so
	// the commands that read the stream wait right after their set-up. A code
	// without a command must not leave busy words that nothing would clear.
	TEST_F(IpuRegs, CommandStartsLeaveTheirSetUp)
	{
		const uint32_t B = IpuBusyWord;
		const StartRow rows[] = {
			{"BCLR", 0x00000025, false, true, 0, 0, 3, 0x25, false},
			{"IDEC", 0x10000005, true, false, B, 0, 1, 15, true},
			{"BDEC", 0x20000005, true, false, B, 0, 3, 15, true},
			{"VDEC", 0x30000005, true, false, B, B, 3, 15, true},
			{"FDEC", 0x40000005, true, false, B, B, 3, 15, true},
			{"SETIQ", 0x50000005, true, false, 0, 0, 3, 15, true},
			{"SETVQ", 0x60000005, true, false, 0, 0, 3, 10, true},
			{"CSC", 0x70000005, true, false, 0, 0, 3, 10, true},
			{"PACK", 0x80000005, true, false, 0, 0, 3, 10, true},
			{"SETTH", 0x90120034, false, true, 0, 0, 3, 10, false},
			{"unknown code", 0xA0000000, false, false, 0, 0, 3, 10, false, true},
			{"unknown code 15", 0xF0000005, false, false, 0, 0, 3, 10, false, true},
		};
		for (const StartRow& r : rows)
		{
			SCOPED_TRACE(r.what);
			ipuReset();
			w32(IPU_CMD, 10);        // BCLR: empty input, bit pointer 10
			w32(IPU_CTRL, 3u << 24); // PCT 3
			ipuRegs().ctrl |= IpuCtrl_ECD | IpuCtrl_SCD;
			if (r.staleBusyWords)
				ipuRegs().topHigh = ipuRegs().cmdHigh = IpuBusyWord;
			eeHwReg32(INTC_STAT) = 0;
			w32(IPU_CMD, r.command);
			EXPECT_EQ(ipuRegs().ctrl & (IpuCtrl_ECD | IpuCtrl_SCD | IpuCtrl_BUSY), r.busyAfter ? IpuCtrl_BUSY : 0u);
			EXPECT_EQ(ipuRaised(), r.raised);
			EXPECT_EQ(ipuRegs().topHigh, r.topHigh);
			EXPECT_EQ(ipuRegs().cmdHigh, r.cmdHigh);
			EXPECT_EQ((ipuRegs().ctrl & IpuCtrl_PCT) >> 24, r.pct);
			EXPECT_EQ(ipuBits.BP, r.bp);
			EXPECT_EQ(ipuCommand.current, r.running ? r.command : IpuNoCommand);
		}
		ipuReset();
		w32(IPU_CMD, 0x90120034);
		EXPECT_EQ(ipuThresholds[0], 0x34);
		EXPECT_EQ(ipuThresholds[1], 0x12);
	}

	TEST_F(IpuRegs, BclrSetsTheBitPointer)
	{
		ipuBits.BP = 3;
		ipuBits.FP = 2;
		ipuBits.IFC = 4;
		w32(IPU_CMD, 0x0000007F);
		EXPECT_EQ(ipuBits.BP, 0x7Fu);
		EXPECT_EQ(ipuBits.FP, 0u);
		EXPECT_EQ(ipuBits.IFC, 0u);
	}

	TEST_F(IpuRegs, DecoderSettingsOfIdecAndBdec)
	{
		// IPU_CTRL: MP1, QST, IVF, AS, IDP 2.
		const uint32_t ctrl = IpuCtrl_MP1 | IpuCtrl_QST | IpuCtrl_IVF | IpuCtrl_AS | (2u << 16);
		ipuRegs().ctrl = ctrl;
		std::memset(&ipuDecoder.mb8, 0x5A, sizeof(ipuDecoder.mb8));
		w32(IPU_CMD, 0x2E1F0000); // BDEC: MBI, DCR, DT, QSC 31
		EXPECT_EQ(ipuDecoder.codingType, 1);
		EXPECT_EQ(ipuDecoder.mpeg1, 1);
		EXPECT_EQ(ipuDecoder.qScaleType, 1);
		EXPECT_EQ(ipuDecoder.intraVlcFormat, 1);
		EXPECT_EQ(ipuDecoder.alternateScan & 0xFF, 1);
		EXPECT_EQ(ipuDecoder.intraDcPrecision, 2);
		EXPECT_EQ(ipuDecoder.quantizerScale, 112);
		EXPECT_EQ(ipuDecoder.dcReset, 1);
		EXPECT_EQ(ipuDecoder.macroblockModes, 32 + 1);
		EXPECT_EQ(ipuDecoder.mb8.Y[3][3], 0);
		EXPECT_EQ((ipuRegs().ctrl >> 24) & 7, 0u); // BDEC leaves PCT alone

		struct Q
		{
			uint32_t qsc;
			bool qst;
			int32_t scale;
		};
		const Q qs[] = {{0, true, 0}, {8, true, 8}, {9, true, 10}, {17, true, 28}, {25, true, 64}, {9, false, 18}, {31, false, 62}};
		for (const Q& q : qs)
		{
			ipuRegs().ctrl = q.qst ? IpuCtrl_QST : 0;
			w32(IPU_CMD, 0x20000000 | (q.qsc << 16) | (1u << 25)); // BDEC, DT, no MBI
			EXPECT_EQ(ipuDecoder.quantizerScale, q.scale) << q.qsc << q.qst;
			EXPECT_EQ(ipuDecoder.macroblockModes, 32 + 2);
		}

		ipuRegs().ctrl = IpuCtrl_QST;
		w32(IPU_CMD, 0x1B150005); // IDEC: OFM, SGN, DTD, QSC 21, FB 5
		EXPECT_EQ((ipuRegs().ctrl >> 24) & 7, 1u);
		EXPECT_EQ(ipuDecoder.framePredFrameDct, 0);
		EXPECT_EQ(ipuDecoder.sgn, 1);
		EXPECT_EQ(ipuDecoder.dte, 0);
		EXPECT_EQ(ipuDecoder.ofm, 1);
		EXPECT_EQ(ipuDecoder.dcReset, 1);
	}
	// A command that stopped for input, the input that has since arrived, and
	// one read of the page: the read runs the command on before it answers.
	struct CatchUpRow
	{
		const char* what;
		uint32_t command;     // started by an IPU_CMD write with the input FIFO empty
		const uint8_t* input; // one quadword put into the input FIFO afterwards
		uint32_t addr;
		bool wide; // a 64-bit read
		uint64_t mask, expected;
	};

	TEST_F(IpuRegs, BusyReadsRunTheCommandOnFirst)
	{
		// VDEC table 2: "1" is motion code 0 (data 0x10000), the 32 bits after it go to IPU_TOP.
		static const uint8_t vdecInput[16] = {0x80, 0x12, 0x34, 0x56, 0x78};
		// BDEC pattern macroblock: pattern 4 (Y3), one coefficient, end of block.
		static const uint8_t bdecInput[16] = {0xDA};
		// IDEC: intra macroblock, four luma and two chroma blocks with DC size 0.
		static const uint8_t idecInput[16] = {0xCA, 0x52, 0x91, 0x10};
		const uint64_t all = ~0ull;
		const uint64_t busyOfc = IpuCtrl_BUSY | IpuCtrl_OFC;
		const uint64_t busyOfcCbp = busyOfc | IpuCtrl_CBP;
		const uint64_t outputFull = 8u << IpuCtrl_OFC_Shift;
		const CatchUpRow rows[] = {
			{"VDEC: IPU_CMD holds the result", 0x38000000, vdecInput, IPU_CMD, false, all, 0x00010000},
			{"VDEC: 64-bit IPU_CMD, busy word gone", 0x38000000, vdecInput, IPU_CMD, true, all, 0x00010000},
			{"VDEC: IPU_CTRL not busy", 0x38000000, vdecInput, IPU_CTRL, false, IpuCtrl_BUSY, 0},
			{"VDEC: IPU_BP past the code", 0x38000000, vdecInput, IPU_BP, false, all, 0x00010001},
			{"VDEC: IPU_BP 768 bytes on", 0x38000000, vdecInput, IPU_BP + 0x300, false, all, 0x00010001},
			{"VDEC: IPU_TOP the next bits", 0x38000000, vdecInput, IPU_TOP, false, all, 0x002468AC},
			{"VDEC: 64-bit IPU_TOP, busy word gone", 0x38000000, vdecInput, IPU_TOP, true, all, 0x002468AC},
			{"VDEC: IPU_TOP 512 bytes on", 0x38000000, vdecInput, IPU_TOP + 0x200, false, all, 0x002468AC},
			{"BDEC: output full, pattern in CBP", 0x20020000, bdecInput, IPU_CTRL, false, busyOfcCbp,
				IpuCtrl_BUSY | outputFull | 4u << IpuCtrl_CBP_Shift},
			{"BDEC: IPU_CTRL 256 bytes on", 0x20020000, bdecInput, IPU_CTRL + 0x100, false, busyOfcCbp,
				IpuCtrl_BUSY | outputFull | 4u << IpuCtrl_CBP_Shift},
			{"IDEC: output full", 0x10000000, idecInput, IPU_CTRL, false, busyOfc, IpuCtrl_BUSY | outputFull},
			{"IDEC: IPU_BP past the macroblock", 0x10000000, idecInput, IPU_BP, false, all, 29u | 1u << 16},
		};
		for (const CatchUpRow& r : rows)
		{
			SCOPED_TRACE(r.what);
			ipuReset();
			ipuCodedBlockPattern = 0; // the reset keeps it
			w32(IPU_CMD, 0);          // BCLR
			w32(IPU_CMD, r.command);
			ASSERT_TRUE(ipuRegs().ctrl & IpuCtrl_BUSY); // waiting for input
			ASSERT_EQ(ipuInFifoWrite(r.input, 1), 1);
			uint64_t value = 0;
			if (r.wide)
				vtlbRead64(K1 | r.addr, &value);
			else
				value = r32(r.addr);
			EXPECT_EQ(value & r.mask, r.expected);
		}

		// BUSY stored by a 64-bit write with no command behind it: a read lets
		// the unit go idle instead of showing BUSY for ever.
		ipuReset();
		const uint64_t busy = IpuCtrl_BUSY;
		vtlbWrite64(K1 | IPU_CTRL, &busy);
		EXPECT_EQ(r32(IPU_CTRL) & IpuCtrl_BUSY, 0u);
	}

	// The start's advance by FB, seen through IPU_BP and IPU_TOP after an FDEC
	// (which shows bits without consuming them). The held quadwords and the
	// three in the input FIFO have bytes 0xA0.., 0xB0.. and 0xC0.., 0xD0.., 0xE0..
	TEST_F(IpuRegs, BitReaderAdvanceOfTheStart)
	{
		struct Row
		{
			uint32_t bp, fp, fb;
			uint32_t bpAfter, ifcAfter, fpAfter; // after the FDEC's own refill
			uint32_t top;
		};
		const Row rows[] = {
			{10, 2, 5, 15, 3, 2, 0xD151D252},  // no boundary
			{120, 2, 10, 2, 2, 2, 0xC2C6CACE}, // the second held quadword moves up
			{65, 2, 63, 0, 2, 2, 0xB0B1B2B3},  // FB is six bits; 128 is the boundary
			{120, 1, 10, 2, 1, 2, 0x03070B0F}, // nothing is read from the input FIFO
			{127, 0, 1, 0, 0, 2, 0xD0D1D2D3},  // the unloaded quadword is read and dropped
		};
		for (const Row& r : rows)
		{
			SCOPED_TRACE(::testing::Message() << "BP " << r.bp << " FP " << r.fp << " FB " << r.fb);
			ipuReset();
			w32(IPU_CMD, 0); // BCLR
			uint8_t fifo[3][16];
			for (int q = 0; q < 3; q++)
				for (int i = 0; i < 16; i++)
					fifo[q][i] = uint8_t(0xC0 + 0x10 * q + i);
			ASSERT_EQ(ipuInFifoWrite(fifo, 3), 3);
			for (int i = 0; i < 16; i++)
			{
				ipuBits.buffered[0].UC[i] = uint8_t(0xA0 + i);
				ipuBits.buffered[1].UC[i] = uint8_t(0xB0 + i);
			}
			ipuBits.BP = r.bp;
			ipuBits.FP = r.fp;
			w32(IPU_CMD, 0x40000000 | r.fb); // FDEC
			EXPECT_EQ(r32(IPU_BP), r.bpAfter | r.ifcAfter << 8 | r.fpAfter << 16);
			EXPECT_EQ(r32(IPU_TOP), r.top);
		}
	}
} // namespace
