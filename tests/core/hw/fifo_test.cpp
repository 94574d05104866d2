// The FIFO windows and the SIF2 registers: how narrow accesses widen into
// a FIFO quadword, the GS download read through VIF1 against a fake GS
// plug-in, the IPU windows, and the SIF2 pops with 0-4 words held.

#include "support/MemmapMachine.h"
#include "support/ConsoleCapture.h"

#include "hw/Fifo.h"
#include "hw/Sif.h"
#include "gs/Gif.h"
#include "gs/MTGS.h"
#include "ipu/Ipu.h"
#include "iop/IopHw.h"
#include "pluginhost/PluginTables.h"
#include "vif/Vif.h"

#include "Utilities/Assertions.h"

#include <cstring>

using namespace MemmapTest;

namespace
{
	constexpr uint32_t K1 = 0xA0000000;
	constexpr uint32_t VifStat_FDR = 1u << 23;

	// A GS download: quadword n is {n, n + 1, n + 2, n + 3} * 0x01010101.
	uint32_t downloadIndex = 0;
	void KV_PLUGIN_CALL fakeGsReadFifo(uint64_t* mem)
	{
		uint32_t q[4];
		for (uint32_t i = 0; i < 4; ++i)
			q[i] = (downloadIndex + i) * 0x01010101u;
		std::memcpy(mem, q, 16);
		++downloadIndex;
	}

	int assertions = 0;
	bool countAssertion(const AssertionOrigin&, const wxChar*)
	{
		++assertions;
		return false;
	}

	class Fifo : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Machine::Get().Reset();
			m_savedRead = GSreadFIFO;
			m_savedInit = GSinitReadFIFO;
			m_savedHandler = AssertionHandler;
			GSreadFIFO = fakeGsReadFifo;
			GSinitReadFIFO = nullptr;
			AssertionHandler = countAssertion;
			assertions = 0;
			downloadIndex = 0;
			sif2.fifo = SifFifo{};
		}
		void TearDown() override
		{
			GSreadFIFO = m_savedRead;
			GSinitReadFIFO = m_savedInit;
			AssertionHandler = m_savedHandler;
		}
		GSreadFIFOFn m_savedRead;
		GSinitReadFIFOFn m_savedInit;
		AssertionHandlerFn* m_savedHandler;
	};

	uint32_t fqc() { return (vif1Regs.stat >> 24) & 0x1F; }

	TEST_F(Fifo, GsDownloadThroughVif1CountsDownFqcAndClearsOph)
	{
		vif1State.downloadQwords = 20;
		vif1Regs.stat = VifStat_FDR | (16u << 24);
		eeHwReg32(GIF_STAT) = 1u << 9; // OPH
		for (uint32_t n = 0; n < 20; ++n)
		{
			SCOPED_TRACE(n);
			EeReg128 q;
			vtlbRead128(K1 | VIF1_FIFO, &q);
			EXPECT_EQ(q.UL[0], n * 0x01010101u);
			EXPECT_EQ(q.UL[3], (n + 3) * 0x01010101u);
			const uint32_t left = 19 - n;
			EXPECT_EQ(fqc(), left < 16 ? left : 16u);
			EXPECT_EQ((eeHwReg32(GIF_STAT) >> 9) & 1, left <= 16 ? 0u : 1u);
		}
		EXPECT_EQ(assertions, 0);

		// Nothing left: a zero quadword, no plug-in call, and no host
		// assertion however often the guest reads: the warnings come at the
		// 1st, 2nd, 4th, 8th ... read only.
		KvTest::ConsoleCapture console(false);
		for (int n = 0; n < 1000; ++n)
		{
			EeReg128 q;
			vtlbRead128(K1 | VIF1_FIFO, &q);
			EXPECT_EQ(q.UD[0] | q.UD[1], 0u);
		}
		EXPECT_EQ(assertions, 0);
		EXPECT_EQ(downloadIndex, 20u);
		size_t warnings = 0;
		for (const wxString& t : console.texts())
			warnings += t.Contains(L"VIF1 FIFO read while FQC = 0");
		EXPECT_GE(warnings, 1u);
		EXPECT_LE(warnings, 11u);
	}

	void KV_PLUGIN_CALL fakeGsInitReadFifo(uint64_t*) {}

	TEST_F(Fifo, GsDownloadWithoutARunningGsThreadQueuesNoPointer)
	{
		GSinitReadFIFO = fakeGsInitReadFifo;
		MtgsThread& mtgs = GetMtgs();
		ASSERT_FALSE(mtgs.IsRunning());
		const uint32_t before = mtgs.ringWritePos;
		vif1State.downloadQwords = 2;
		vif1Regs.stat = VifStat_FDR | (2u << 24);
		EeReg128 q;
		vtlbRead128(K1 | VIF1_FIFO, &q);
		EXPECT_EQ(q.UL[1], 1 * 0x01010101u);
		EXPECT_EQ(mtgs.ringWritePos, before); // no entry would outlive the destination
	}

	TEST_F(Fifo, Vif1ReadWithFdrClearIsZero)
	{
		vif1Regs.stat = 4u << 24;
		const uint32_t word = vtlbRead32(K1 | (VIF1_FIFO + 4)); // a whole quadword goes for one word
		EXPECT_EQ(word, 0u);
		EXPECT_EQ(downloadIndex, 0u);

		vif1Regs.stat |= VifStat_FDR;
		vif1State.downloadQwords = 4;
		EXPECT_EQ(vtlbRead32(K1 | (VIF1_FIFO + 4)), 1 * 0x01010101u);
		EXPECT_EQ(vtlbRead32(K1 | VIF1_FIFO), 1 * 0x01010101u); // the next quadword's word 0
	}

	TEST_F(Fifo, NarrowFifoWritesAreZeroExtendedIntoTheQuadword)
	{
		// VIF0 sees NOP, NOP, MARK 0x1234, NOP.
		vtlbWrite32(K1 | (VIF0_FIFO + 8), 0x07001234);
		EXPECT_EQ(vif0Regs.mark, 0x1234u);
		EXPECT_EQ(eeHwReg32(VIF0_QWC), 0u); // raised for the quadword, consumed by the processor
		EXPECT_EQ(vif0Regs.stat & 3, 0u);   // no command left: idle

		const uint64_t mark = 0x0700567800000000ull; // word 3 with address bit 3
		vtlbWrite64(K1 | (VIF1_FIFO + 8), &mark);
		EXPECT_EQ(vif1Regs.mark, 0x5678u);
		EXPECT_EQ(eeHwReg32(VIF1_QWC), 0u);

		// A FIFO read never reaches VIF0 or the GIF.
		EXPECT_EQ(vtlbRead32(K1 | VIF0_FIFO), 0u);
		EXPECT_EQ(vtlbRead32(K1 | GIF_FIFO), 0u);
	}

	TEST_F(Fifo, GifFifoWriteIsPath3Data)
	{
		EeReg128 tag = {};
		tag.UL[0] = 0x8000; // EOP, no data
		vtlbWrite128(K1 | GIF_FIFO, &tag);
		EXPECT_EQ(gifUnit.lastTransferType, 0x602u);
		EXPECT_EQ((eeHwReg32(GIF_STAT) >> 10) & 3, 0u);
	}

	TEST_F(Fifo, IpuWindowsFeedTheInputAndDrainTheOutput)
	{
		EeReg128 q;
		q.UD[0] = 0x1111111122222222ull;
		q.UD[1] = 0x3333333344444444ull;
		vtlbWrite128(K1 | IPUout_FIFO, &q); // the output window takes nothing
		EXPECT_EQ(ipuBits.IFC, 0u);
		vtlbWrite128(K1 | IPUin_FIFO, &q);
		EXPECT_EQ(ipuBits.IFC, 1u);

		// An empty output FIFO leaves a 128-bit destination as it was.
		EeReg128 out;
		out.UD[0] = out.UD[1] = 0xABABABABABABABABull;
		vtlbRead128(K1 | IPUout_FIFO, &out);
		EXPECT_EQ(out.UD[0], 0xABABABABABABABABull);
		vtlbRead128(K1 | IPUin_FIFO, &out);
		EXPECT_EQ(out.UD[0] | out.UD[1], 0u);
		uint64_t half = 1;
		vtlbRead64(K1 | (IPUin_FIFO + 8), &half);
		EXPECT_EQ(half, 0u);
	}

	struct Sif2Row
	{
		uint32_t held;
	};

	void fillSif2(uint32_t words)
	{
		sif2.fifo = SifFifo{};
		sif2.fifo.readPos = sif2.fifo.writePos = 126; // the ring wraps on the way
		for (uint32_t i = 0; i < words; ++i)
		{
			const uint32_t w = 0xA0 + i;
			sifFifoWrite(sif2.fifo, &w, 1);
		}
	}

	uint32_t iopF300()
	{
		uint32_t w;
		std::memcpy(&w, &iopHwImage[0xF300], 4);
		return w;
	}

	TEST_F(Fifo, Sif2PopsNeverTakeMoreThanTheFifoHolds)
	{
		fillSif2(9);
		EXPECT_EQ(vtlbRead32(K1 | 0x1000F380), (7u << 16) | 0x80000000u) << "the count shown caps at 7 words";
		for (uint32_t held = 0; held <= 4; ++held)
		{
			SCOPED_TRACE(held);
			fillSif2(held);
			std::memset(&iopHwImage[0xF300], 0, 4);
			EXPECT_EQ(vtlbRead32(K1 | 0x1000F380), (std::min(held, 7u) << 16) | (held ? 0x80000000u : 0));

			EeReg128 q;
			q.UD[0] = q.UD[1] = ~0ull;
			vtlbRead128(K1 | 0x1000F3E0, &q);
			for (uint32_t i = 0; i < 4; ++i)
				EXPECT_EQ(q.UL[i], i < held ? 0xA0 + i : 0u) << i;
			EXPECT_EQ(sif2.fifo.count, 0u);
			EXPECT_EQ((iopF300() >> 26) & 1, held ? 1u : 0u); // the IOP side learns it ran dry

			fillSif2(held);
			uint64_t d = ~0ull;
			vtlbRead64(K1 | 0x1000F3E0, &d);
			EXPECT_EQ(uint32_t(d), held > 0 ? 0xA0u : 0u);
			EXPECT_EQ(uint32_t(d >> 32), held > 1 ? 0xA1u : 0u);
			EXPECT_EQ(sif2.fifo.count, held > 2 ? held - 2 : 0u);

			fillSif2(held);
			EXPECT_EQ(vtlbRead32(K1 | 0x1000F3E0), held ? 0xA0u : 0u);
			EXPECT_EQ(sif2.fifo.count, held ? held - 1 : 0u);
			const uint32_t before = sif2.fifo.count;
			vtlbRead32(K1 | 0x1000F3C0); // pops, answers with its own image word
			EXPECT_EQ(sif2.fifo.count, before ? before - 1 : 0u);
		}

		// A count below 0 holds nothing either: nothing is taken and it sinks no further.
		fillSif2(0);
		sif2.fifo.count = -2;
		EXPECT_EQ(vtlbRead32(K1 | 0x1000F3E0), 0u);
		uint64_t d = ~0ull;
		vtlbRead64(K1 | 0x1000F3E0, &d);
		EXPECT_EQ(d, 0u);
		vtlbRead32(K1 | 0x1000F3C0);
		EXPECT_EQ(sif2.fifo.count, -2);
		sif2.fifo = SifFifo{};
	}
} // namespace

namespace
{
	// A pop refills the FIFO through the transfer loop only while the IOP
	// side of SIF2 is busy and the FIFO is low; the loop ends by clearing
	// SBUS_F240 bits 7 and 15, which shows whether it ran.
	struct Sif2RefillRow
	{
		uint8_t iopBusy;
		uint8_t iopEnd;
		int32_t iopCounter;
		uint32_t held;
		bool loopRuns;
	};

	TEST_F(Fifo, Sif2PopRunsTheTransferLoopOnlyWhileTheIopSideIsBusy)
	{
		const Sif2RefillRow rows[] = {
			{0, 0, 5, 3, false}, // words still owed, but the IOP side is not busy
			{0, 0, 0, 3, false},
			{1, 1, 0, 3, true},
			{1, 1, 0, 9, true},   // 8 left after the pop
			{1, 1, 0, 10, false}, // 9 left: not low yet
		};
		for (const Sif2RefillRow& row : rows)
		{
			SCOPED_TRACE(::testing::Message() << "busy " << int(row.iopBusy) << " counter " << row.iopCounter
											  << " held " << row.held);
			fillSif2(row.held);
			sif2.eeBusy = 0;
			sif2.eeEnd = 0;
			sif2.iopBusy = row.iopBusy;
			sif2.iopEnd = row.iopEnd;
			sif2.iopCounter = row.iopCounter;
			eeHwReg32(SBUS_F240) = 0x8080;
			EXPECT_EQ(vtlbRead32(K1 | 0x1000F3E0), 0xA0u);
			EXPECT_EQ(eeHwReg32(SBUS_F240) & 0x8080, row.loopRuns ? 0u : 0x8080u);
		}
		sif2 = SifRecord{};
	}
} // namespace
