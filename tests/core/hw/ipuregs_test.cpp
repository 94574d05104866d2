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
		uint32_t ctrlBefore;
		bool busyAfter; // IPU_CTRL.BUSY once the write returns (the processor may have dropped it)
		bool raised;
		uint32_t topHigh, cmdHigh;
	};

	TEST_F(IpuRegs, CommandStartsLeaveTheirSetUp)
	{
		const StartRow rows[] = {
			{"BCLR", 0x00000010, 0, false, true, 0, 0},
			{"SETTH", 0x90120034, 0, false, true, 0, 0},
			{"unknown code", 0xA0000000, 0, false, false, 0, 0},
		};
		for (const StartRow& r : rows)
		{
			SCOPED_TRACE(r.what);
			eeHwReg32(INTC_STAT) = 0;
			ipuRegs().ctrl = r.ctrlBefore | IpuCtrl_ECD | IpuCtrl_SCD;
			w32(IPU_CMD, r.command);
			EXPECT_EQ(ipuRegs().ctrl & (IpuCtrl_ECD | IpuCtrl_SCD | IpuCtrl_BUSY), r.busyAfter ? IpuCtrl_BUSY : 0u);
			EXPECT_EQ(ipuRaised(), r.raised);
			EXPECT_EQ(ipuRegs().topHigh, r.topHigh);
			EXPECT_EQ(ipuRegs().cmdHigh, r.cmdHigh);
		}
		EXPECT_EQ(ipuThresholds[0], 0x34);
		EXPECT_EQ(ipuThresholds[1], 0x12);
		EXPECT_EQ(ipuCommand.current, IpuNoCommand);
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
} // namespace
