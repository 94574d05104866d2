// Multiply, multiply-add and divide of both multiply pipelines, and the
// moves to and from HI, LO and SA. Pipeline 0 uses the low doublewords of
// HI/LO, pipeline 1 (the "1" forms) the high ones.

#include "ee/R5900Fields.h"
#include "ee/R5900OpcodeTables.h"

using namespace EeField;

namespace
{
	enum Pipeline : unsigned
	{
		Pipe0 = 0,
		Pipe1 = 1,
	};

	// Stores a 64-bit product as sign-extended LO and HI halves; rd gets LO.
	void storeProduct(Pipeline pipe, uint64_t product)
	{
		cpuRegs.LO.UD[pipe] = Sext32(uint32_t(product));
		cpuRegs.HI.UD[pipe] = Sext32(uint32_t(product >> 32));
		WriteD0(Rd(), cpuRegs.LO.UD[pipe]);
	}

	uint64_t signedProduct() { return uint64_t(int64_t(RsReg().SL[0]) * int64_t(RtReg().SL[0])); }
	uint64_t unsignedProduct() { return uint64_t(RsReg().UL[0]) * uint64_t(RtReg().UL[0]); }

	// The accumulator HI:LO of the pipeline's low words; LO counts unsigned.
	uint64_t accumulator(Pipeline pipe)
	{
		return (uint64_t(cpuRegs.HI.UL[pipe * 2]) << 32) | cpuRegs.LO.UL[pipe * 2];
	}

	void storeDivision(Pipeline pipe, uint32_t quotient, uint32_t remainder)
	{
		cpuRegs.LO.UD[pipe] = Sext32(quotient);
		cpuRegs.HI.UD[pipe] = Sext32(remainder);
	}

	void divSigned(Pipeline pipe)
	{
		const int32_t n = RsReg().SL[0];
		const int32_t d = RtReg().SL[0];
		if (n == INT32_MIN && d == -1)
			storeDivision(pipe, 0x80000000u, 0);
		else if (d == 0)
			storeDivision(pipe, n < 0 ? 1u : 0xFFFFFFFFu, uint32_t(n));
		else
			storeDivision(pipe, uint32_t(n / d), uint32_t(n % d));
	}

	void divUnsigned(Pipeline pipe)
	{
		const uint32_t n = RsReg().UL[0];
		const uint32_t d = RtReg().UL[0];
		if (d == 0)
			storeDivision(pipe, 0xFFFFFFFFu, n);
		else
			storeDivision(pipe, n / d, n % d);
	}
} // namespace

namespace EeInterp
{
	void MULT() { storeProduct(Pipe0, signedProduct()); }
	void MULTU() { storeProduct(Pipe0, unsignedProduct()); }
	void MULT1() { storeProduct(Pipe1, signedProduct()); }
	void MULTU1() { storeProduct(Pipe1, unsignedProduct()); }
	void MADD() { storeProduct(Pipe0, accumulator(Pipe0) + signedProduct()); }
	void MADDU() { storeProduct(Pipe0, accumulator(Pipe0) + unsignedProduct()); }
	void MADD1() { storeProduct(Pipe1, accumulator(Pipe1) + signedProduct()); }
	void MADDU1() { storeProduct(Pipe1, accumulator(Pipe1) + unsignedProduct()); }

	void DIV() { divSigned(Pipe0); }
	void DIVU() { divUnsigned(Pipe0); }
	void DIV1() { divSigned(Pipe1); }
	void DIVU1() { divUnsigned(Pipe1); }

	void MFHI() { WriteD0(Rd(), cpuRegs.HI.UD[0]); }
	void MFLO() { WriteD0(Rd(), cpuRegs.LO.UD[0]); }
	void MFHI1() { WriteD0(Rd(), cpuRegs.HI.UD[1]); }
	void MFLO1() { WriteD0(Rd(), cpuRegs.LO.UD[1]); }
	void MTHI() { cpuRegs.HI.UD[0] = RsReg().UD[0]; }
	void MTLO() { cpuRegs.LO.UD[0] = RsReg().UD[0]; }
	void MTHI1() { cpuRegs.HI.UD[1] = RsReg().UD[0]; }
	void MTLO1() { cpuRegs.LO.UD[1] = RsReg().UD[0]; }

	// SA holds a byte count 0-15.
	void MFSA() { WriteD0(Rd(), cpuRegs.sa); }
	void MTSA() { cpuRegs.sa = RsReg().UL[0] & 15; }
	void MTSAB() { cpuRegs.sa = (RsReg().UL[0] ^ Imm()) & 15; }
	void MTSAH() { cpuRegs.sa = ((RsReg().UL[0] ^ Imm()) & 7) * 2; }
} // namespace EeInterp
