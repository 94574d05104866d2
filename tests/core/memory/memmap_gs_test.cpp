// The GS privileged registers through the EE's window: the two 1 KB windows,
// the CSR write rules and the IMR unmask rule.

#include "support/MemmapMachine.h"

#include "gs/Gif.h"
#include "gs/Gs.h"
#include "ee/R5900.h"

using namespace MemmapTest;

namespace
{
	class GsRegisters : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Machine::Get().Reset();
			gifUnit.signal = GifUnit::SignalState();
			cpuRegs.CP0.Status = 0;
		}

		static uint32_t Csr() { return (uint32_t)gsReg64(GsReg_CSR); }
		static uint32_t Imr() { return (uint32_t)gsReg64(GsReg_IMR); }
		static bool GsInterruptRaised() { return eeHwReg32(INTC_STAT) & (1u << INTC_GS); }
	};

	void Write(int width, uint32_t paddr, uint32_t value)
	{
		const uint32_t va = 0xB0000000 | paddr;
		switch (width)
		{
			case 8: vtlbWrite8(va, (uint8_t)value); break;
			case 16: vtlbWrite16(va, (uint16_t)value); break;
			default: vtlbWrite32(va, value); break;
		}
	}

	TEST_F(GsRegisters, ResetBitInAnyLaneOfCsrResetsCsrAndImr)
	{
		struct Row
		{
			int width;
			uint32_t paddr;
			uint32_t value;
			bool resets;
		};
		const Row rows[] = {
			{8, 0x12001001, 0x02, true},
			{8, 0x12001002, 0x02, false}, // bit 17: nothing
			{16, 0x12001000, 0x0200, true},
			{16, 0x12001002, 0x0002, false},
			{32, 0x12001000, 0x00000200, true},
			{32, 0x12003000, 0x00000200, false}, // a mirror is stored, not decoded
		};
		for (const Row& r : rows)
		{
			SCOPED_TRACE(::testing::Message() << r.width << "-bit " << std::hex << r.paddr);
			gsReg64(GsReg_CSR) = 0x0000000000000008ull;
			gsReg64(GsReg_IMR) = 0x1F00;
			gifUnit.signal.pending = true;
			Write(r.width, r.paddr, r.value);
			if (r.resets)
			{
				EXPECT_EQ(gsReg64(GsReg_CSR), GsCsr_AfterReset);
				EXPECT_EQ(gsReg64(GsReg_IMR), GsImr_AfterReset);
				EXPECT_FALSE(gifUnit.signal.pending);
			}
			else
			{
				EXPECT_EQ(Imr(), 0x1F00u);
				EXPECT_TRUE(gifUnit.signal.pending);
			}
		}
	}

	TEST_F(GsRegisters, SignalAndInterruptBitsOfCsr)
	{
		// A pending SIGNAL: SIGLBLID takes the masked value, the GS interrupt is raised.
		gsReg32(GsReg_SIGLBLID) = 0xFFFF0000;
		gifUnit.signal = {{0x00001234, 0x0000FFFF}, true};
		gsReg64(GsReg_IMR) = 0x6000;
		gifUnit.stat->bits = 0;
		gifUnit.stat->APATH = 3; // PATH3 active, waiting for data: the resume marks output in progress
		Write(32, 0x12001000, GsCsr_SIGNAL);
		EXPECT_EQ(gsReg32(GsReg_SIGLBLID), 0xFFFF1234u);
		EXPECT_TRUE(Csr() & GsCsr_SIGNAL);
		EXPECT_TRUE(GsInterruptRaised());
		EXPECT_FALSE(gifUnit.signal.pending);
		EXPECT_EQ(gifUnit.stat->OPH, 1u);

		// Masked by IMR bit 8: no interrupt.
		eeHwReg32(INTC_STAT) = 0;
		gifUnit.signal = {{1, 1}, true};
		gsReg64(GsReg_IMR) = 0x100;
		Write(8, 0x12001000, GsCsr_SIGNAL);
		EXPECT_FALSE(GsInterruptRaised());

		// None pending: the bit is cleared.
		Write(16, 0x12001000, GsCsr_SIGNAL);
		EXPECT_FALSE(Csr() & GsCsr_SIGNAL);

		// FINISH/HSINT/VSINT/EDWINT clear where written as 1; the value is not stored.
		gsReg64(GsReg_CSR) = 0x1F | GsCsr_FIELD;
		Write(32, 0x12001000, GsCsr_FINISH | GsCsr_VSINT | 0x80000);
		EXPECT_EQ(Csr(), (uint32_t)(GsCsr_SIGNAL | GsCsr_HSINT | GsCsr_EDWINT | GsCsr_FIELD));
	}

	TEST_F(GsRegisters, ImrUnmaskingAPendingSourceRaisesTheGsInterrupt)
	{
		struct Row
		{
			int width;
			uint32_t csr, oldImr, value;
			bool raises;
			uint32_t imrAfter;
		};
		const Row rows[] = {
			{32, GsCsr_VSINT, 0x0800, 0x0000, true, 0x6000},
			{16, GsCsr_VSINT, 0x0800, 0x0000, true, 0x6000},
			{32, GsCsr_VSINT, 0x0000, 0x0000, false, 0x6000}, // was not masked
			{32, GsCsr_HSINT, 0x0800, 0x0000, false, 0x6000}, // HSINT stayed unmasked
			{32, GsCsr_VSINT, 0x0800, 0xFFFFFFFF, false, 0x7F00},
			{32, 0, 0x1F00, 0x0000, false, 0x6000},
		};
		for (const Row& r : rows)
		{
			eeHwReg32(INTC_STAT) = 0;
			gsReg64(GsReg_CSR) = r.csr;
			gsReg64(GsReg_IMR) = r.oldImr;
			Write(r.width, 0x12001010, r.value);
			EXPECT_EQ(GsInterruptRaised(), r.raises) << std::hex << r.csr << " " << r.oldImr << " " << r.value;
			EXPECT_EQ(vtlbRead32(0xB2001010), r.imrAfter);
		}

		// An 8-bit write to IMR is stored like any register.
		Write(8, 0x12001010, 0x5A);
		EXPECT_EQ(vtlbRead8(0xB2001010), 0x5Au);
	}

	TEST_F(GsRegisters, ReadsSeeTwoOneKilobyteWindowsRepeated)
	{
		gsReg64(GsReg_CSR) = 0x0123456789ABCDEFull;
		gsReg64(0x0010) = 0x1111; // SMODE1
		for (uint32_t mirror : {0xB2001000u, 0xB2003000u, 0xB200F000u, 0xB2001400u})
			EXPECT_EQ(vtlbRead32(mirror), 0x89ABCDEFu) << std::hex << mirror;
		uint64_t d = 0;
		vtlbRead64(0xB2005000, &d);
		EXPECT_EQ(d, 0x0123456789ABCDEFull);
		EXPECT_EQ(vtlbRead16(0xB2000410), 0x1111u);
		EXPECT_EQ(vtlbRead8(0xB2008011), 0x11u);
	}

	TEST_F(GsRegisters, VideoModeFollowsSmode1)
	{
		struct Row
		{
			int width;
			uint32_t value;
			uint32_t mode;
		};
		const Row rows[] = {{32, 0x6000, 1}, {32, 0x200000, 2}, {32, 0x606000, 1}, {32, 0, 0}, {16, 0x6000, 1}, {8, 0x0, 1}};
		for (const Row& r : rows)
		{
			Write(r.width, 0x12000010, r.value);
			EXPECT_EQ(gsDisplayMode, r.mode) << r.width << " " << std::hex << r.value;
		}
		uint64_t v = 0x400000;
		vtlbWrite64(0xB2000010, &v);
		EXPECT_EQ(gsDisplayMode, 2u);
	}
} // namespace
