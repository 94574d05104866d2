// COP1 interpreter. The console's FPU is not IEEE: operands with exponent 0
// or 255 are clamped before arithmetic, results that overflow or underflow
// are saturated with sticky flags, and rounding is always to nearest. Moves,
// compares, MAX/MIN and conversions work on the raw patterns.
//
// The host computes in SSE under its own MXCSR while an instruction runs:
// recompiled code may have left other round modes or flush-to-zero set.

#include "ee/FPU.h"
#include "ee/R5900CpuException.h"

#include "ee/COP0.h"
#include "ee/R5900.h"
#include "ee/R5900Fields.h"
#include "ee/R5900OpcodeTables.h"
#include "memory/vtlb.h"

#include "Utilities/Console.h"
#include "Utilities/HostFloatMode.h"

#include <cstring>
#include <xmmintrin.h>

alignas(16) FpuRegisterFile fpuRegs;

namespace
{
	constexpr uint32_t SignBit = 0x80000000;
	constexpr uint32_t ExponentBits = 0x7f800000;
	constexpr uint32_t MantissaBits = 0x007fffff;
	constexpr uint32_t PositiveMax = 0x7f7fffff;
	constexpr uint32_t PositiveInfinity = 0x7f800000;

	float asFloat(uint32_t bits)
	{
		float f;
		std::memcpy(&f, &bits, sizeof(f));
		return f;
	}

	uint32_t asBits(float f)
	{
		uint32_t bits;
		std::memcpy(&bits, &f, sizeof(bits));
		return bits;
	}

	uint32_t exponentOf(uint32_t x) { return (x & ExponentBits) >> 23; }
	uint32_t signedMax(uint32_t sign) { return (sign & SignBit) | PositiveMax; }

	uint32_t& fcr31() { return fpuRegs.fprc[31]; }
	void setFlags(uint32_t flags) { fcr31() |= flags; }
	void clearFlags(uint32_t flags) { fcr31() &= ~flags; }

	uint32_t& fs() { return fpuRegs.fpr[(cpuRegs.code >> 11) & 31].UL; }
	uint32_t& ft() { return fpuRegs.fpr[(cpuRegs.code >> 16) & 31].UL; }
	uint32_t& fd() { return fpuRegs.fpr[(cpuRegs.code >> 6) & 31].UL; }
	uint32_t& acc() { return fpuRegs.ACC.UL; }

	// Zeros and denormals become a signed zero, infinities and NaNs the signed
	// maximum; everything else is kept.
	uint32_t fpuClampOperand(uint32_t x)
	{
		switch (exponentOf(x))
		{
			case 0: return x & SignBit;
			case 255: return signedMax(x);
			default: return x;
		}
	}

	float clamped(uint32_t x) { return asFloat(fpuClampOperand(x)); }

	// Saturates an infinity and flushes a denormal; returns the flags that
	// substitution stands for (rule A sets them, rule B does not).
	uint32_t saturateResult(float r, uint32_t& flags)
	{
		const uint32_t bits = asBits(r);
		if ((bits & ~SignBit) == PositiveInfinity)
		{
			flags = FpuFlag_O | FpuFlag_SO;
			return signedMax(bits);
		}
		if (exponentOf(bits) == 0 && (bits & MantissaBits) != 0)
		{
			flags = FpuFlag_U | FpuFlag_SU;
			return bits & SignBit;
		}
		flags = 0;
		return bits;
	}

	uint32_t resultWithFlags(float r)
	{
		uint32_t flags;
		const uint32_t bits = saturateResult(r, flags);
		setFlags(flags);
		return bits;
	}

	uint32_t resultWithoutFlags(float r)
	{
		uint32_t flags;
		return saturateResult(r, flags);
	}

	enum class Arith
	{
		Add,
		Sub,
		Mul,
	};

	// The clamped operands combined in single precision, rule A.
	uint32_t clampedArith(Arith op, uint32_t a, uint32_t b)
	{
		const float x = clamped(a);
		const float y = clamped(b);
		switch (op)
		{
			case Arith::Add: return resultWithFlags(x + y);
			case Arith::Sub: return resultWithFlags(x - y);
			case Arith::Mul: return resultWithFlags(x * y);
		}
		return 0;
	}

	void arithToFd(Arith op)
	{
		HostFloatModeScope mode;
		fd() = clampedArith(op, fs(), ft());
	}

	void arithToAcc(Arith op)
	{
		HostFloatModeScope mode;
		acc() = clampedArith(op, fs(), ft());
	}

	// MADD_S/MSUB_S: the product rounded to single and clamped, then added to
	// (or taken from) the clamped accumulator.
	void multiplyAccumulateToFd(bool subtract)
	{
		HostFloatModeScope mode;
		const float product = clamped(asBits(clamped(fs()) * clamped(ft())));
		const float a = clamped(acc());
		fd() = resultWithFlags(subtract ? a - product : a + product);
	}

	// MADDA_S/MSUBA_S: the exact product (24 x 24 bits fit a double) meets the
	// raw accumulator in double precision; one more rounding to single.
	void multiplyAccumulateToAcc(bool subtract)
	{
		HostFloatModeScope mode;
		const double product = (double)clamped(fs()) * (double)clamped(ft());
		const double a = (double)asFloat(acc());
		const double sum = subtract ? a - product : a + product;
		acc() = resultWithFlags((float)sum);
	}

	// The quotient's sign on the signed maximum: used when the divisor (or
	// the root) is a zero or a denormal.
	uint32_t signedMaxOfQuotient() { return signedMax(fs() ^ ft()); }

	float hostSqrt(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x))); }

	enum class Compare
	{
		Equal,
		Less,
		LessOrEqual,
	};

	// Raw patterns compared as IEEE singles: +0 equals -0, denormals by
	// value, NaNs unordered (every comparison false).
	void compareToCondition(Compare kind)
	{
		HostFloatModeScope mode;
		const float a = asFloat(fs());
		const float b = asFloat(ft());
		bool c = false;
		switch (kind)
		{
			case Compare::Equal: c = a == b; break;
			case Compare::Less: c = a < b; break;
			case Compare::LessOrEqual: c = a <= b; break;
		}
		if (c)
			setFlags(FpuFlag_C);
		else
			clearFlags(FpuFlag_C);
	}

	// MAX_S picks ft when ft > fs, MIN_S when fs > ft; otherwise (equal or
	// unordered) fs is kept.
	void selectToFd(bool pickGreater)
	{
		HostFloatModeScope mode;
		const uint32_t a = fs();
		const uint32_t b = ft();
		const bool takeFt = pickGreater ? asFloat(b) > asFloat(a) : asFloat(a) > asFloat(b);
		fd() = takeFt ? b : a;
		clearFlags(FpuFlag_O | FpuFlag_U);
	}

	uint32_t memoryAddress() { return EeField::RsReg().UL[0] + (uint32_t)EeField::Simm(); }

	bool fpuConditionSet() { return (fcr31() & FpuFlag_C) != 0; }
} // namespace

namespace EeInterp
{
	void LWC1()
	{
		const uint32_t addr = memoryAddress();
		if ((addr & 3) != 0)
		{
			Console.Error(L"FPU (LWC1 Opcode): Invalid Unaligned Memory Address");
			return;
		}
		const EeAccessFaultWatch watch;
		const uint32_t value = vtlbRead32(addr);
		if (!watch.Faulted())
			ft() = value;
	}

	void SWC1()
	{
		const uint32_t addr = memoryAddress();
		if ((addr & 3) != 0)
		{
			Console.Error(L"FPU (SWC1 Opcode): Invalid Unaligned Memory Address");
			return;
		}
		vtlbWrite32(addr, ft());
	}

	void MFC1() { EeField::WriteD0(EeField::Rt(), EeField::Sext32(fs())); }

	void CFC1()
	{
		const uint32_t reg = EeField::Rd();
		if (reg == 0 || reg == 31)
			EeField::WriteD0(EeField::Rt(), EeField::Sext32(fpuRegs.fprc[reg]));
	}

	void MTC1() { fs() = EeField::RtReg().UL[0]; }

	void CTC1()
	{
		// FCR0 is read-only and the others do nothing.
		if (EeField::Rd() == 31)
			fcr31() = EeField::RtReg().UL[0];
	}

	void BC1F() { eeCoprocessorBranch(!fpuConditionSet(), false); }
	void BC1T() { eeCoprocessorBranch(fpuConditionSet(), false); }
	void BC1FL() { eeCoprocessorBranch(!fpuConditionSet(), true); }
	void BC1TL() { eeCoprocessorBranch(fpuConditionSet(), true); }

	void ADD_S() { arithToFd(Arith::Add); }
	void SUB_S() { arithToFd(Arith::Sub); }
	void MUL_S() { arithToFd(Arith::Mul); }

	void DIV_S()
	{
		if (exponentOf(ft()) == 0)
		{
			// x/0 is a divide by zero, 0/0 an invalid operation.
			setFlags(exponentOf(fs()) != 0 ? FpuFlag_D | FpuFlag_SD : FpuFlag_I | FpuFlag_SI);
			fd() = signedMaxOfQuotient();
			return;
		}
		HostFloatModeScope mode;
		fd() = resultWithoutFlags(clamped(fs()) / clamped(ft()));
	}

	void SQRT_S()
	{
		const uint32_t t = ft();
		if ((t & 0xff800000) == SignBit)
		{
			// Negative zero or negative denormal.
			fd() = SignBit;
		}
		else
		{
			if ((t & SignBit) != 0)
				setFlags(FpuFlag_I | FpuFlag_SI);
			HostFloatModeScope mode;
			fd() = asBits(hostSqrt(asFloat(fpuClampOperand(t) & ~SignBit)));
		}
		clearFlags(FpuFlag_D);
	}

	void RSQRT_S()
	{
		const uint32_t t = ft();
		if (exponentOf(t) == 0)
		{
			setFlags(FpuFlag_D | FpuFlag_SD);
			fd() = signedMaxOfQuotient();
			return;
		}
		if ((t & SignBit) != 0)
			setFlags(FpuFlag_I | FpuFlag_SI);
		HostFloatModeScope mode;
		const float root = hostSqrt(asFloat(fpuClampOperand(t) & ~SignBit));
		fd() = resultWithoutFlags(clamped(fs()) / root);
	}

	void ABS_S()
	{
		fd() = fs() & ~SignBit;
		clearFlags(FpuFlag_O | FpuFlag_U);
	}

	void MOV_S() { fd() = fs(); }

	void NEG_S()
	{
		fd() = fs() ^ SignBit;
		clearFlags(FpuFlag_O | FpuFlag_U);
	}

	void ADDA_S() { arithToAcc(Arith::Add); }
	void SUBA_S() { arithToAcc(Arith::Sub); }
	void MULA_S() { arithToAcc(Arith::Mul); }

	void MADD_S() { multiplyAccumulateToFd(false); }
	void MSUB_S() { multiplyAccumulateToFd(true); }
	void MADDA_S() { multiplyAccumulateToAcc(false); }
	void MSUBA_S() { multiplyAccumulateToAcc(true); }

	void CVT_W()
	{
		const uint32_t s = fs();
		// Exponent up to 157: the magnitude is below 2^31 and truncates exactly.
		if ((s & ExponentBits) <= 0x4e800000)
		{
			HostFloatModeScope mode;
			fd() = (uint32_t)_mm_cvtt_ss2si(_mm_set_ss(asFloat(s)));
		}
		else
			fd() = (s & SignBit) != 0 ? 0x80000000 : 0x7fffffff;
	}

	void MAX_S() { selectToFd(true); }
	void MIN_S() { selectToFd(false); }

	void C_F() { clearFlags(FpuFlag_C); }
	void C_EQ() { compareToCondition(Compare::Equal); }
	void C_LT() { compareToCondition(Compare::Less); }
	void C_LE() { compareToCondition(Compare::LessOrEqual); }

	void CVT_S()
	{
		HostFloatModeScope mode;
		fd() = asBits((float)(int32_t)fs());
	}
} // namespace EeInterp
