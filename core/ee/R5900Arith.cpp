// Integer add/subtract, logical, set-on-less-than and conditional moves.

#include "ee/R5900CpuException.h"
#include "ee/R5900Fields.h"
#include "ee/R5900OpcodeTables.h"

using namespace EeField;

namespace
{
	// The overflow check comes before the r0 test: an overflowing add into r0
	// still raises the exception, and nothing is written on overflow.
	template <bool (*checked)(int32_t, int32_t, int32_t&)>
	void checked32(uint32_t dest, int32_t a, int32_t b)
	{
		int32_t result;
		// On overflow the check has already redirected pc to the exception entry and left result
		// unset, so it must not be read here.
		if (checked(a, b, result))
			return;
		WriteD0(dest, Sext32(uint32_t(result)));
	}

	template <bool (*checked)(int64_t, int64_t, int64_t&)>
	void checked64(uint32_t dest, int64_t a, int64_t b)
	{
		int64_t result;
		if (checked(a, b, result))
			return;
		WriteD0(dest, uint64_t(result));
	}

	int32_t rsW() { return RsReg().SL[0]; }
	int32_t rtW() { return RtReg().SL[0]; }
	uint64_t rsD() { return RsReg().UD[0]; }
	uint64_t rtD() { return RtReg().UD[0]; }
} // namespace

namespace EeInterp
{
	void ADD() { checked32<cpuCheckedAdd32>(Rd(), rsW(), rtW()); }
	void SUB() { checked32<cpuCheckedSub32>(Rd(), rsW(), rtW()); }
	void ADDI() { checked32<cpuCheckedAdd32>(Rt(), rsW(), int32_t(Simm())); }
	void DADD() { checked64<cpuCheckedAdd64>(Rd(), int64_t(rsD()), int64_t(rtD())); }
	void DSUB() { checked64<cpuCheckedSub64>(Rd(), int64_t(rsD()), int64_t(rtD())); }
	void DADDI() { checked64<cpuCheckedAdd64>(Rt(), int64_t(rsD()), Simm()); }

	// Unsigned operands let the sum wrap without the undefined behaviour of signed overflow:
	// 0x7FFFFFFF + 1 gives 0x80000000, stored as 0xFFFFFFFF80000000.
	void ADDU() { WriteD0(Rd(), Sext32(uint32_t(rsW()) + uint32_t(rtW()))); }
	void SUBU() { WriteD0(Rd(), Sext32(uint32_t(rsW()) - uint32_t(rtW()))); }
	void ADDIU() { WriteD0(Rt(), Sext32(uint32_t(rsW()) + uint32_t(Simm()))); }
	void DADDU() { WriteD0(Rd(), rsD() + rtD()); }
	void DSUBU() { WriteD0(Rd(), rsD() - rtD()); }
	void DADDIU() { WriteD0(Rt(), rsD() + uint64_t(Simm())); }

	void AND() { WriteD0(Rd(), rsD() & rtD()); }
	void OR() { WriteD0(Rd(), rsD() | rtD()); }
	void XOR() { WriteD0(Rd(), rsD() ^ rtD()); }
	void NOR() { WriteD0(Rd(), ~(rsD() | rtD())); }
	// The logical forms zero-extend the immediate, so ANDI clears bits 16-63 and needs just the
	// low word, while ORI and XORI pass those bits through from rs.
	void ANDI() { WriteD0(Rt(), uint64_t(RsReg().UL[0] & Imm())); }
	void ORI() { WriteD0(Rt(), rsD() | Imm()); }
	void XORI() { WriteD0(Rt(), rsD() ^ Imm()); }
	// Bit 15 of the immediate becomes the sign: 0x8000 loads 0xFFFFFFFF80000000.
	void LUI() { WriteD0(Rt(), Sext32(Imm() << 16)); }

	void SLT() { WriteD0(Rd(), int64_t(rsD()) < int64_t(rtD()) ? 1 : 0); }
	void SLTU() { WriteD0(Rd(), rsD() < rtD() ? 1 : 0); }
	void SLTI() { WriteD0(Rt(), int64_t(rsD()) < Simm() ? 1 : 0); }
	// The immediate is sign-extended first, then compared as unsigned: 0xFFFF becomes 2^64 - 1, so
	// the result is 1 unless the low doubleword of rs is all ones.
	void SLTIU() { WriteD0(Rt(), rsD() < uint64_t(Simm()) ? 1 : 0); }

	void MOVZ()
	{
		// Tests all 64 low bits, not just the word; when the condition fails, rd keeps its old
		// value.
		if (rtD() == 0)
			WriteD0(Rd(), rsD());
	}

	void MOVN()
	{
		if (rtD() != 0)
			WriteD0(Rd(), rsD());
	}
} // namespace EeInterp
